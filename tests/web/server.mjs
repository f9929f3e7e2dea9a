// Serves the bundled page the way the host's web-folder scheme does: the web
// folder as it is, plus the one name "glossary.json" from the resource bundle.
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const webDir = path.join(root, "resources/web");
export const glossaryFile = path.join(root, "resources/Tesk_Tesk.bundle/glossary.json");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };

// `glossary` replaces the bundled glossary's text (a string), or makes it
// missing (null), for tests of a damaged bundle.
export async function serve({ glossary } = {}) {
  const server = http.createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    let file = path.join(webDir, name);
    if (name === "glossary.json") {
      if (glossary === null) return res.writeHead(404).end();
      if (typeof glossary === "string") return res.writeHead(200, { "content-type": TYPES[".json"] }).end(glossary);
      file = glossaryFile;
    }
    if (!file.startsWith(webDir + path.sep) && file !== glossaryFile) return res.writeHead(403).end();
    try {
      const body = await fs.readFile(file);
      res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}
