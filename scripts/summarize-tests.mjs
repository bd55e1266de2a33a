// Sums the reports left in one folder by scripts/run-tests and prints the total line.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const folder = process.argv[2];
let passed = 0;
let failed = 0;

function countVitest(report) {
  passed += report.numPassedTests;
  failed += report.numFailedTests;
  // A test file that fails to load has no failed test of its own but must still count.
  for (const file of report.testResults) {
    const anyFailed = file.assertionResults.some((a) => a.status === "failed");
    if (file.status === "failed" && !anyFailed) failed += 1;
  }
}

function countJunit(xml) {
  for (const match of xml.matchAll(/<testsuite\b([^>]*)>/g)) {
    const number = (name) => Number(new RegExp(`\\b${name}="(\\d+)"`).exec(match[1])?.[1] ?? 0);
    const bad = number("failures") + number("errors");
    failed += bad;
    passed += number("tests") - bad - number("skipped") - number("disabled");
  }
}

for (const name of readdirSync(folder).sort()) {
  const text = readFileSync(join(folder, name), "utf8");
  if (name.endsWith(".check")) {
    if (text.trim() === "pass") passed += 1;
    else failed += 1;
  } else if (name.endsWith(".json")) {
    countVitest(JSON.parse(text));
  } else if (name.endsWith(".xml")) {
    countJunit(text);
  }
}

console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
