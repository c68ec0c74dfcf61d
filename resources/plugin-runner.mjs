// Runs one bridge method of a first-party plug-in's module:
// `node plugin-runner.mjs METHOD` with {"source": base64 module, "options": {...}}
// on standard input. The module is loaded from the bytes it was handed (never from a
// path) and must export the method as a function taking the options.
import { readFileSync } from "node:fs";

async function main() {
  const method = process.argv[2] ?? "";
  const input = JSON.parse(readFileSync(0, "utf8") || "{}");
  if (typeof input.source !== "string") throw new Error("Modul fehlt");
  const source = Buffer.from(input.source, "base64").toString("utf8");
  const url = "data:text/javascript;base64," + Buffer.from(source, "utf8").toString("base64");
  const module = await import(url);
  const fn = module[method] ?? module.default?.[method];
  if (typeof fn !== "function") throw new Error(`Unbekannte Methode: ${method}`);
  const reply = await fn(input.options ?? {});
  process.stdout.write(JSON.stringify(reply));
}

// A plain Error carries a finished German text for the user; anything else (a
// TypeError, a JSON SyntaxError, a system error of Node.js) is a fault whose own
// words would mean nothing to the user.
function userMessage(error) {
  if (error instanceof Error && error.constructor === Error && typeof error.message === "string" && error.message) {
    return error.message.split("\n")[0];
  }
  return "Das Skript ist mit einem internen Fehler abgebrochen.";
}

main().catch((error) => {
  process.stderr.write(userMessage(error) + "\n");
  process.exit(1);
});
