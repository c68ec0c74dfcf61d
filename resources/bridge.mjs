// Script bridge: `node bridge.mjs METHOD` with a JSON options object on standard
// input; prints the JSON reply. A failure exits with status 1 and its message on
// standard error.
import { readFileSync } from "node:fs";

const methods = {};

export function register(name, fn) {
  methods[name] = fn;
}

function readInput() {
  const text = readFileSync(0, "utf8");
  if (!text.trim()) return {};
  const value = JSON.parse(text);
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new Error("Optionen müssen ein JSON-Objekt sein");
  }
  return value;
}

async function main() {
  const method = process.argv[2] ?? "";
  const fn = methods[method];
  if (!fn) {
    process.stderr.write(`Unbekannte Methode: ${method}\n`);
    process.exit(1);
  }
  const reply = await fn(readInput());
  process.stdout.write(JSON.stringify(reply));
}

main().catch((error) => {
  process.stderr.write(String(error?.message ?? error) + "\n");
  process.exit(1);
});
