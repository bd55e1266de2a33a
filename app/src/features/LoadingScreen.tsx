export function LoadingScreen() {
  return (
    <main className="door">
      <p className="loading-hint" role="status">
        Loading the portfolio…
      </p>
    </main>
  );
}
