export function TeamPanel() {
  return <h1>Team</h1>;
}
