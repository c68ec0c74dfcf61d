// Chat runner: `node dialog.mjs` with one JSON request on standard input
// {"provider", "home", "model", "text", "history", optional "image", optional "thread"}
// and JSON lines on standard output, each an object of strings:
// {"delta"} a piece of the answer, {"done"} the whole answer, {"thread"} the
// agent's thread id for the next request, {"error"} a finished error text.
//
// Codex and Claude run as their command-line programs in their documented
// non-interactive JSON modes; Ollama is asked over its HTTP API on this machine.
// Node.js 20 standard library only.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import http from "node:http";
import { pathToFileURL } from "node:url";

const inputLimit = 8 * 1024 * 1024;
const lineLimit = 16 * 1024 * 1024;
const stderrKept = 4096;
// How long an agent may go on after its final event (saving its session, say)
// before it is stopped: the answer is complete by then.
const lingerMs = 2000;

let running = null; // the agent process, ended with us

// Question and history in one prompt, for agents that keep no thread of their own.
export function withHistory(history, text) {
  if (!history) return text;
  return `Bisheriges Gespräch:\n${history}\n\nNutzer: ${text}`;
}

function lastLine(text) {
  const lines = String(text).trim().split("\n");
  return lines[lines.length - 1].trim().slice(0, 300);
}

// Runs a program, writes `input` to it and hands each JSON line of its output to
// `onObject`, which returns true for the program's final event. Resolves with the
// exit status and the end of its error output; once the final event has come,
// at the latest `lingerMs` later, with `lingering` set while the program still runs.
function runJsonLines(command, args, env, input, onObject) {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (result) => {
      if (settled) return;
      settled = true;
      resolve(result);
    };
    let child;
    try {
      child = spawn(command, args, { env, stdio: ["pipe", "pipe", "pipe"] });
    } catch (error) {
      settle({ missing: error?.code === "ENOENT", error });
      return;
    }
    running = child;
    let buffer = "";
    let stderr = "";
    let overflow = false;
    let lingering = null;
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      if (overflow) return;
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, end).trim();
        buffer = buffer.slice(end + 1);
        if (!line) continue;
        let value;
        try {
          value = JSON.parse(line);
        } catch {
          continue; // a progress line that is not ours to read
        }
        if (value && typeof value === "object" && onObject(value) === true && !lingering) {
          lingering = setTimeout(() => settle({ lingering: true, stderr }), lingerMs);
          lingering.unref();
        }
      }
      if (buffer.length > lineLimit) {
        overflow = true;
        child.kill("SIGTERM");
      }
    });
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      stderr = (stderr + chunk).slice(-stderrKept);
    });
    child.stdin.on("error", () => {});
    child.on("error", (error) => {
      running = null;
      settle({ missing: error?.code === "ENOENT", error });
    });
    child.on("close", (code, signal) => {
      running = null;
      if (lingering) clearTimeout(lingering);
      settle({ code, signal, stderr, overflow });
    });
    child.stdin.end(input);
  });
}

function agentEnvironment(variable, home) {
  const env = { ...process.env };
  if (home) env[variable] = home;
  return env;
}

function endedText(name, result) {
  if (result.missing) return `${name} nicht gefunden. CLI installieren und anmelden.`;
  if (result.error) return `${name} startet nicht: ${result.error.message}`;
  if (result.overflow) return `${name} liefert zu lange Zeilen.`;
  const detail = result.stderr ? lastLine(result.stderr) : "";
  const status = result.signal ? `Signal ${result.signal}` : `Status ${result.code}`;
  return `${name} beendet (${status})${detail ? ": " + detail : ""}`;
}

// `codex exec --json`: thread.started, item.completed with agent_message items,
// turn.completed or turn.failed. A thread is continued with `exec resume`.
export async function codex(request, sink) {
  const args = ["exec"];
  if (request.thread) args.push("resume");
  args.push("--json", "--skip-git-repo-check");
  if (!request.thread) args.push("--sandbox", "read-only");
  if (request.model) args.push("--model", request.model);
  if (request.image) args.push("--image", request.image);
  args.push("--");
  if (request.thread) args.push(request.thread);
  args.push("-");

  const messages = [];
  let finished = false;
  let lastError = "";
  const result = await runJsonLines(
    "codex",
    args,
    agentEnvironment("CODEX_HOME", request.home),
    request.text,
    (event) => {
      if (finished) return;
      if (event.type === "thread.started" && typeof event.thread_id === "string") {
        sink.thread(event.thread_id);
      } else if (event.type === "item.completed" && event.item?.type === "agent_message") {
        const text = String(event.item.text ?? "");
        sink.delta((messages.length ? "\n\n" : "") + text);
        messages.push(text);
      } else if (event.type === "turn.completed") {
        finished = true;
        sink.done(messages.join("\n\n"));
      } else if (event.type === "turn.failed") {
        finished = true;
        sink.error(String(event.error?.message ?? "Codex-Anfrage fehlgeschlagen"));
      } else if (event.type === "error" && typeof event.message === "string") {
        lastError = event.message;
      }
      return finished;
    },
  );
  if (!finished) sink.error(lastError || endedText("codex", result));
}

// `claude -p --output-format stream-json`: the init message names the session,
// stream events carry the text as it comes, the result message ends the turn.
export async function claude(request, sink) {
  const args = ["-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages"];
  if (request.model) args.push("--model", request.model);
  if (request.thread) args.push("--resume", request.thread);
  // A resumed session knows what was said; a new one is told.
  const input = request.thread ? request.text : withHistory(request.history, request.text);

  let streamed = "";
  let sawStream = false;
  let finished = false;
  let thread = request.thread ?? "";
  const result = await runJsonLines(
    "claude",
    args,
    agentEnvironment("CLAUDE_CONFIG_DIR", request.home),
    input,
    (event) => {
      if (finished) return;
      if (typeof event.session_id === "string" && event.session_id && event.session_id !== thread) {
        thread = event.session_id;
        sink.thread(thread);
      }
      if (event.type === "stream_event") {
        const delta = event.event?.delta;
        if (event.event?.type === "content_block_delta" && delta?.type === "text_delta") {
          sawStream = true;
          streamed += String(delta.text ?? "");
          sink.delta(String(delta.text ?? ""));
        }
      } else if (event.type === "assistant" && !sawStream) {
        const parts = Array.isArray(event.message?.content) ? event.message.content : [];
        const text = parts
          .filter((part) => part?.type === "text")
          .map((part) => String(part.text ?? ""))
          .join("");
        if (text) {
          streamed += text;
          sink.delta(text);
        }
      } else if (event.type === "result") {
        finished = true;
        if (event.is_error || (event.subtype && event.subtype !== "success")) {
          sink.error(String(event.result || event.error || `Claude-Anfrage fehlgeschlagen (${event.subtype})`));
        } else {
          sink.done(typeof event.result === "string" ? event.result : streamed);
        }
      }
      return finished;
    },
  );
  if (!finished) sink.error(endedText("claude", result));
}

// Where Ollama listens: OLLAMA_HOST as Ollama itself reads it, on this machine only.
export function ollamaAddress(value = process.env.OLLAMA_HOST) {
  let text = (value ?? "").trim() || "127.0.0.1:11434";
  if (!/^[a-z]+:\/\//i.test(text)) text = "http://" + text;
  const url = new URL(text);
  const host = url.hostname.replace(/^\[|\]$/g, "");
  const local = host === "localhost" || host === "::1" || /^127\.\d+\.\d+\.\d+$/.test(host);
  if (url.protocol !== "http:" || !local) {
    throw new Error("Ollama nur auf diesem Rechner: OLLAMA_HOST muss auf 127.0.0.1 zeigen.");
  }
  return { host, port: Number(url.port || 11434) };
}

function ollamaRequest(address, method, path, body, onLine) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body), "utf8");
    const req = http.request(
      {
        host: address.host,
        port: address.port,
        method,
        path,
        headers: data ? { "Content-Type": "application/json", "Content-Length": data.length } : {},
      },
      (res) => {
        res.setEncoding("utf8");
        let buffer = "";
        let failed = false;
        res.on("data", (chunk) => {
          if (failed) return;
          buffer += chunk;
          if (res.statusCode !== 200) return;
          let end;
          while ((end = buffer.indexOf("\n")) >= 0) {
            const line = buffer.slice(0, end).trim();
            buffer = buffer.slice(end + 1);
            if (line) onLine(line);
          }
          if (buffer.length > lineLimit) {
            failed = true;
            req.destroy();
            reject(new Error("Ollama liefert zu lange Zeilen."));
          }
        });
        res.on("end", () => {
          if (failed) return;
          if (res.statusCode !== 200) {
            let message = `Ollama antwortet mit Status ${res.statusCode}`;
            try {
              const value = JSON.parse(buffer);
              if (typeof value?.error === "string") message = value.error;
            } catch {
              // the status says enough
            }
            reject(new Error(message));
            return;
          }
          if (buffer.trim()) onLine(buffer.trim());
          resolve();
        });
      },
    );
    req.on("error", (error) => {
      if (error?.code === "ECONNREFUSED") {
        reject(new Error(`Ollama nicht erreichbar (${address.host}:${address.port}). Ollama starten.`));
      } else {
        reject(error);
      }
    });
    req.end(data);
  });
}

async function ollamaModel(address) {
  let text = "";
  await ollamaRequest(address, "GET", "/api/tags", undefined, (line) => {
    text += line;
  });
  const models = JSON.parse(text || "{}").models;
  const name = Array.isArray(models) && typeof models[0]?.name === "string" ? models[0].name : "";
  if (!name) throw new Error("Kein Ollama-Modell installiert. Eines mit „ollama pull“ laden.");
  return name;
}

// POST /api/chat with "stream": lines of {"message": {"content"}} until "done".
export async function ollama(request, sink) {
  const address = ollamaAddress();
  const model = request.model || (await ollamaModel(address));
  let answer = "";
  let finished = false;
  await ollamaRequest(
    address,
    "POST",
    "/api/chat",
    { model, stream: true, messages: [{ role: "user", content: withHistory(request.history, request.text) }] },
    (line) => {
      if (finished) return;
      const value = JSON.parse(line);
      if (typeof value?.error === "string") {
        finished = true;
        sink.error(value.error);
        return;
      }
      const piece = value?.message?.content;
      if (typeof piece === "string" && piece) {
        answer += piece;
        sink.delta(piece);
      }
      if (value?.done === true) {
        finished = true;
        sink.done(answer);
      }
    },
  );
  if (!finished) sink.error("Ollama hat die Antwort abgebrochen.");
}

// Answers one request through `sink` ({delta, done, thread, error}).
export async function converse(request, sink) {
  if (request.provider === "codex") return codex(request, sink);
  if (request.provider === "claude") return claude(request, sink);
  if (request.provider === "ollama") return ollama(request, sink);
  sink.error(`Unbekannter Anbieter: ${request.provider}`);
}

export function readRequest(bytes) {
  if (bytes.length > inputLimit) throw new Error("Anfrage zu groß");
  const value = JSON.parse(bytes.toString("utf8"));
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new Error("Anfrage muss ein JSON-Objekt sein");
  }
  const request = {};
  for (const key of ["provider", "home", "model", "text", "history", "image", "thread"]) {
    if (value[key] === undefined) continue;
    if (typeof value[key] !== "string") throw new Error(`Anfrage: „${key}“ muss Text sein`);
    request[key] = value[key];
  }
  request.provider ??= "";
  request.text ??= "";
  return request;
}

function stopAgent() {
  if (running) running.kill("SIGTERM");
}

async function main() {
  let ended = false;
  const write = (object) => {
    if (!ended) process.stdout.write(JSON.stringify(object) + "\n");
  };
  // The final line ends our output at once: the request is answered, whatever the
  // agent still does before it exits.
  const last = (object) => {
    write(object);
    if (!ended) process.stdout.end();
    ended = true;
  };
  const sink = {
    delta: (text) => write({ delta: text }),
    done: (text) => last({ done: text }),
    thread: (id) => write({ thread: id }),
    error: (text) => last({ error: text }),
  };
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    process.on(signal, () => {
      stopAgent();
      process.exit(128 + 15);
    });
  }
  try {
    await converse(readRequest(readFileSync(0)), sink);
  } catch (error) {
    sink.error(String(error?.message ?? error));
  }
  // An agent that goes on after its final event has had its time.
  if (running) {
    stopAgent();
    process.exit(0);
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main();
}
