import { execFile } from "node:child_process";
import { createHash, createPrivateKey, generateKeyPairSync, sign, type KeyObject } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { libraryServerUrl } from "../../build-settings.ts";

// The package `make package` built, and the machine's own package manager to put it in place.
// Installing needs root: CI runs as root, a developer's machine may offer password-less sudo.

const run = promisify(execFile);
const repository = fileURLToPath(new URL("../../../", import.meta.url));

export const PACKAGE_NAME = "orvane-presenter";
export const INSTALLED_BINARY = "/usr/bin/orvane-presenter";
export const version = readFileSync(join(repository, "VERSION"), "utf8").trim();

const architecture = (await run("dpkg", ["--print-architecture"])).stdout.trim();
export const builtPackage = join(repository, "build/package", `${PACKAGE_NAME}_${version}_${architecture}.deb`);
export const builtManifest = join(repository, "build/package/latest-linux.json");
export const publishScript = join(repository, "scripts/publish-package");
/** The release key the package was signed with, found as scripts/package finds it. */
const releaseKey = createPrivateKey(
  readFileSync(process.env.ORVANE_RELEASE_KEY ?? join(repository, "build/shell/release-key/release-private.pem")),
);

const isRoot = process.getuid?.() === 0;

/** The command prefix that runs a program as root here, or null when nothing can. */
async function rootPrefix(): Promise<string[] | null> {
  if (isRoot) return [];
  try {
    await run("sudo", ["-n", "true"]);
    return ["sudo", "-n"];
  } catch {
    return null;
  }
}

export const asRootPrefix = await rootPrefix();

async function asRoot(command: string, args: string[]): Promise<string> {
  if (!asRootPrefix) throw new Error("installing a package needs root or password-less sudo");
  const [program, ...rest] = [...asRootPrefix, command, ...args];
  const { stdout } = await run(program!, rest, { env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" }, maxBuffer: 16 << 20 });
  return stdout;
}

/** The installed version, or null when the package is not installed. */
export async function installedVersion(): Promise<string | null> {
  try {
    const { stdout } = await run("dpkg-query", ["--show", "--showformat=${db:Status-Status} ${Version}", PACKAGE_NAME]);
    const [status, installed] = stdout.split(" ");
    return status === "installed" ? installed! : null;
  } catch {
    return null;
  }
}

// Another apt run (an unattended upgrade) may hold the lock for a while; wait for it rather than fail.
const LOCK_WAIT = ["-o", "DPkg::Lock::Timeout=120"];

/** Installs a package file; an older one than is installed only when `downgrade` says so. */
export async function aptInstall(file: string, downgrade: "downgrade" | "upgrade" = "upgrade"): Promise<void> {
  await asRoot("apt-get", ["install", "--yes", ...LOCK_WAIT, ...(downgrade === "downgrade" ? ["--allow-downgrades"] : []), file]);
}

/** Purged rather than removed: the package's apt entry is a conffile, and must not outlive it here. */
export async function aptRemove(): Promise<void> {
  await asRoot("apt-get", ["purge", "--yes", ...LOCK_WAIT, PACKAGE_NAME]);
}

/** The apt entry the package installs, which the system's updates read. */
export const INSTALLED_SOURCES = `/etc/apt/sources.list.d/${PACKAGE_NAME}.sources`;

const ENTRY_ONLY = ["-o", `Dir::Etc::sourcelist=${INSTALLED_SOURCES}`, "-o", "Dir::Etc::sourceparts=-"];

/** The machine's own apt reads the package's repository, as its daily update would; the other lists stay. */
export async function readRepositoryIntoSystemLists(): Promise<void> {
  await asRoot("apt-get", ["update", ...LOCK_WAIT, ...ENTRY_ONLY, "-o", "APT::Get::List-Cleanup=0"]);
}

/** Removes what apt keeps of the package's repository in the machine's lists, so it ends as it began. */
export async function forgetRepositoryLists(): Promise<void> {
  const lists = "/var/lib/apt/lists";
  // apt names a list after its address, with "/" turned into "_".
  const prefix = `${libraryServerUrl.replace(/^[a-z]+:\/\//, "").replace(/\/+$/, "").replaceAll("/", "_")}_downloads_apt_`;
  const kept = readdirSync(lists).filter((name) => name.startsWith(prefix)).map((name) => join(lists, name));
  if (kept.length > 0) await asRoot("rm", ["-f", ...kept]);
}

/**
 * apt reading only the package's own entry, with lists and downloads in a folder of the test's,
 * so nothing of this machine's own sources or caches is read or changed; only the install itself
 * reaches the system.
 */
export function confinedApt(folder: string) {
  for (const part of ["lists/partial", "archives/partial"]) mkdirSync(join(folder, part), { recursive: true });
  const options = [
    ...LOCK_WAIT,
    ...ENTRY_ONLY,
    "-o", `Dir::State::Lists=${join(folder, "lists")}`,
    "-o", `Dir::Cache::archives=${join(folder, "archives")}`,
    "-o", "Dir::Cache::pkgcache=",
    "-o", "Dir::Cache::srcpkgcache=",
  ];
  const apt = async (args: string[]): Promise<{ code: number; output: string }> => {
    try {
      const stdout = await asRoot("apt-get", [...options, ...args]);
      return { code: 0, output: stdout };
    } catch (error) {
      const failed = error as { code?: number; stdout?: string; stderr?: string };
      return { code: failed.code ?? 1, output: `${failed.stdout ?? ""}${failed.stderr ?? ""}` };
    }
  };
  return {
    update: () => apt(["update"]),
    upgrade: () => apt(["install", "--only-upgrade", "--yes", PACKAGE_NAME]),
  };
}

/** The version one patch release after this one: "0.1.28" → "0.1.29". */
export function nextVersion(current: string): string {
  const parts = current.split(".");
  parts[parts.length - 1] = String(Number(parts[parts.length - 1]) + 1);
  return parts.join(".");
}

/**
 * The built package under a newer version number, as the next release would be published, and
 * the program inside it. The program's version text is rewritten too, so it prints the version it
 * is published as and its bytes differ from the installed one's; no second build of the shell is
 * needed to have something to update to.
 */
export async function relabelledPackage(newVersion: string, folder: string): Promise<{ file: string; program: string }> {
  if (newVersion.length !== version.length) throw new Error(`${newVersion} cannot stand in the program's text for ${version}: their lengths differ`);
  const tree = join(folder, "tree");
  await run("dpkg-deb", ["--raw-extract", builtPackage, tree]);
  const controlFile = join(tree, "DEBIAN/control");
  writeFileSync(controlFile, readFileSync(controlFile, "utf8").replace(/^Version: .*$/m, `Version: ${newVersion}`));
  const program = `usr/lib/${PACKAGE_NAME}/${PACKAGE_NAME}`;
  const bytes = readFileSync(join(tree, program));
  const [from, to] = [Buffer.from(version), Buffer.from(newVersion)];
  let replaced = 0;
  for (let at = bytes.indexOf(from); at >= 0; at = bytes.indexOf(from, at + from.length), replaced += 1) to.copy(bytes, at);
  if (replaced === 0) throw new Error(`the program in ${builtPackage} does not carry its version text ${version}`);
  writeFileSync(join(tree, program), bytes);
  const sums = join(tree, "DEBIAN/md5sums");
  const sum = createHash("md5").update(bytes).digest("hex");
  writeFileSync(sums, readFileSync(sums, "utf8").replace(new RegExp(`^[0-9a-f]{32}(  ${program})$`, "m"), `${sum}$1`));
  const file = join(folder, `${PACKAGE_NAME}_${newVersion}_${architecture}.deb`);
  await run("dpkg-deb", ["--root-owner-group", "-Zgzip", "--build", tree, file]);
  return { file, program: join(tree, program) };
}

/** Who signs a manifest a test publishes: the release key, a key of somebody else's, or nobody. */
export type Signer = "release" | "stranger" | "nobody";

const signers: Record<Exclude<Signer, "nobody">, KeyObject> = {
  release: releaseKey,
  stranger: generateKeyPairSync("ed25519").privateKey,
};

/** The same manifest `make package` writes, for a package put on the site by a test. */
export function writeManifest(
  downloads: string,
  build: { version: string; file: string; sha256: string; bytes: number },
  signer: Signer = "release",
): void {
  mkdirSync(downloads, { recursive: true });
  const name = build.file.slice(build.file.lastIndexOf("/") + 1);
  const fields = { version: build.version, notes: `What is new in ${build.version}.`, path: `/downloads/${name}`, sha256: build.sha256, bytes: build.bytes };
  // The fields in a fixed order, as scripts/package signs them and the shell checks them.
  const signed = Buffer.from(JSON.stringify([fields.version, fields.notes, fields.path, fields.sha256, fields.bytes]));
  const manifest = signer === "nobody" ? fields : { ...fields, signature: sign(null, signed, signers[signer]).toString("hex") };
  writeFileSync(join(downloads, "latest-linux.json"), JSON.stringify(manifest));
}
