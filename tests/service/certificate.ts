// A throw-away certificate for 127.0.0.1 and localhost, made with openssl at start-up.
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export interface Certificate {
  certPath: string;
  cert: string;
  key: string;
}

/** Writes a fresh key and self-signed certificate into `folder` (a private temporary folder). */
export async function makeCertificate(folder: string): Promise<Certificate> {
  const keyPath = join(folder, "key.pem");
  const certPath = join(folder, "cert.pem");
  await run("openssl", [
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:prime256v1",
    "-nodes",
    "-keyout",
    keyPath,
    "-out",
    certPath,
    "-days",
    "7",
    "-subj",
    "/CN=localhost",
    "-addext",
    "subjectAltName=DNS:localhost,IP:127.0.0.1",
    "-addext",
    "basicConstraints=critical,CA:TRUE",
  ]);
  const [cert, key] = await Promise.all([readFile(certPath, "utf8"), readFile(keyPath, "utf8")]);
  return { certPath, cert, key };
}
