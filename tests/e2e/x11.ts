// Asks an X window to close the way a window manager's close box or Alt+F4 does: a
// WM_DELETE_WINDOW client message. The suite's X server runs no window manager, and xdotool only
// destroys windows, so the few requests are spoken here over the server's local socket.
import { once } from "node:events";
import { connect, type Socket } from "node:net";

const pad4 = (n: number) => (4 - (n % 4)) % 4;

export class Connection {
  /** The root window of the first screen. */
  root = 0;
  /** Set when the server has dropped the connection; reads fail from then on. */
  failure: Error | null = null;
  private buffered = Buffer.alloc(0);
  private waiting: (() => void) | null = null;

  constructor(private readonly socket: Socket) {
    socket.on("data", (chunk: Buffer) => {
      this.buffered = Buffer.concat([this.buffered, chunk]);
      this.waiting?.();
    });
    socket.on("error", (error) => {
      this.failure = error;
      this.waiting?.();
    });
    socket.on("close", () => {
      this.failure ??= new Error("the X server closed the connection");
      this.waiting?.();
    });
  }

  async read(length: number): Promise<Buffer> {
    while (this.buffered.length < length) {
      if (this.failure) throw this.failure;
      await new Promise<void>((resolve) => (this.waiting = resolve));
    }
    const data = this.buffered.subarray(0, length);
    this.buffered = this.buffered.subarray(length);
    return data;
  }

  close(): void {
    this.socket.destroy();
  }

  send(data: Buffer): void {
    this.socket.write(data);
  }

  /** Reads the next 32-byte reply; an error packet (first byte 0) throws. */
  async reply(what: string): Promise<Buffer> {
    const packet = await this.read(32);
    if (packet[0] === 0) throw new Error(`X error ${packet[1]} on ${what}`);
    return packet;
  }
}

export async function open(display: string): Promise<Connection> {
  const number = /^:(\d+)/.exec(display)?.[1];
  if (number === undefined) throw new Error(`not a local display: ${display}`);
  const socket = connect(`/tmp/.X11-unix/X${number}`);
  await once(socket, "connect");
  const connection = new Connection(socket);
  // Little-endian, protocol 11.0, no authorisation (the suite's server asks for none).
  const setup = Buffer.alloc(12);
  setup.write("l", 0, "latin1");
  setup.writeUInt16LE(11, 2);
  connection.send(setup);
  const head = await connection.read(8);
  const info = await connection.read(head.readUInt16LE(6) * 4);
  if (head[0] !== 1) throw new Error("the X server refused the connection");
  // The first screen's root window follows the vendor name and the pixmap formats.
  const vendor = info.readUInt16LE(16);
  connection.root = info.readUInt32LE(32 + vendor + pad4(vendor) + 8 * info[21]);
  return connection;
}

async function internAtom(connection: Connection, name: string): Promise<number> {
  const bytes = Buffer.from(name, "latin1");
  const request = Buffer.alloc(8 + bytes.length + pad4(bytes.length));
  request[0] = 16; // InternAtom
  request.writeUInt16LE(request.length / 4, 2);
  request.writeUInt16LE(bytes.length, 4);
  bytes.copy(request, 8);
  connection.send(request);
  return (await connection.reply(`InternAtom ${name}`)).readUInt32LE(8);
}

/** Sends WM_DELETE_WINDOW to `window` and waits until the server has passed it on. */
export async function requestWindowClose(display: string, window: number): Promise<void> {
  const connection = await open(display);
  try {
    const protocols = await internAtom(connection, "WM_PROTOCOLS");
    const deleteWindow = await internAtom(connection, "WM_DELETE_WINDOW");
    const request = Buffer.alloc(44);
    request[0] = 25; // SendEvent, to the client that made the window
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request[12] = 33; // ClientMessage
    request[13] = 32; // format: 32-bit values
    request.writeUInt32LE(window, 16);
    request.writeUInt32LE(protocols, 20);
    request.writeUInt32LE(deleteWindow, 24);
    connection.send(request);
    // A round trip (GetInputFocus) tells that the event has been delivered.
    const roundTrip = Buffer.alloc(4);
    roundTrip[0] = 43;
    roundTrip.writeUInt16LE(1, 2);
    connection.send(roundTrip);
    await connection.reply("SendEvent");
  } finally {
    connection.close();
  }
}
