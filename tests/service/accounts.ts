// Accounts, text-message codes and session tokens of the stand-in service, all in memory.
import { randomBytes, randomInt, scrypt, timingSafeEqual } from "node:crypto";
import { promisify } from "node:util";
import { HttpError } from "./http.ts";

export const PHONE_PATTERN = /^1\d{10}$/;
export const CODE_LIFETIME_MS = 5 * 60 * 1000;
export const CODE_RETRY_AFTER_S = 60;
/** Wrong guesses after which a code is void (it must be asked for again). */
export const CODE_MAX_FAILURES = 5;
export const MIN_PASSWORD_LENGTH = 8;
export const MAX_DISPLAY_NAME_LENGTH = 40;

interface Account {
  phone: string;
  display_name: string;
  password?: { salt: Buffer; hash: Buffer };
  created_ms: number;
}

interface PendingCode {
  code: string;
  sentAt: number;
  failures: number;
}

export interface PublicUser {
  display_name: string;
  phone: string;
  has_password: boolean;
  created_ms: number;
}

const scryptAsync = promisify(scrypt) as (
  password: string,
  salt: Buffer,
  length: number,
) => Promise<Buffer>;

function hashPassword(password: string, salt: Buffer): Promise<Buffer> {
  return scryptAsync(password, salt, 32);
}

async function passwordMatches(account: Account, password: string): Promise<boolean> {
  if (!account.password) return false;
  const { salt, hash } = account.password;
  return timingSafeEqual(await hashPassword(password, salt), hash);
}

const text = (value: unknown): value is string => typeof value === "string";

export class Accounts {
  private readonly accounts = new Map<string, Account>();
  private readonly codes = new Map<string, PendingCode>();
  private readonly tokens = new Map<string, string>();
  private lastSent: { phone: string; code: string } | undefined;

  constructor(
    private readonly now: () => number,
    private readonly announce: (line: string) => void,
  ) {}

  /** The code last "sent" to a phone (or to anyone), while it is still valid. */
  lastCode(phone?: string): string | undefined {
    if (phone === undefined) return this.lastSent?.code;
    const pending = this.codes.get(phone);
    return pending && this.now() - pending.sentAt < CODE_LIFETIME_MS ? pending.code : undefined;
  }

  sendCode(body: Record<string, unknown>): { retry_after: number } {
    const phone = body.phone;
    if (!text(phone) || !PHONE_PATTERN.test(phone))
      throw new HttpError(400, "请输入正确的 11 位手机号");
    const pending = this.codes.get(phone);
    const now = this.now();
    if (pending && now - pending.sentAt < CODE_RETRY_AFTER_S * 1000) {
      const wait = Math.ceil((pending.sentAt + CODE_RETRY_AFTER_S * 1000 - now) / 1000);
      throw new HttpError(429, `验证码发送过于频繁，请 ${wait} 秒后再试`);
    }
    const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
    this.codes.set(phone, { code, sentAt: now, failures: 0 });
    this.lastSent = { phone, code };
    this.announce(`[短信] 发送至 ${phone} 的验证码：${code}（5 分钟内有效）`);
    return { retry_after: CODE_RETRY_AFTER_S };
  }

  async login(body: Record<string, unknown>): Promise<{ token: string; user: PublicUser }> {
    const { phone, code, password } = body;
    if (!text(phone) || !PHONE_PATTERN.test(phone))
      throw new HttpError(400, "请输入正确的 11 位手机号");
    if (body.agreement_accepted !== true)
      throw new HttpError(400, "请先阅读并同意用户协议和隐私政策");
    if ((code === undefined) === (password === undefined)) {
      throw new HttpError(400, "请使用验证码或密码其中一种方式登录");
    }
    let account: Account | undefined;
    if (code !== undefined) {
      if (!text(code)) throw new HttpError(400, "验证码应为文本");
      account = this.loginByCode(phone, code);
    } else {
      if (!text(password)) throw new HttpError(400, "密码应为文本");
      account = this.accounts.get(phone);
      if (!account || !(await passwordMatches(account, password)))
        throw new HttpError(401, "手机号或密码不正确");
    }
    const token = randomBytes(32).toString("base64url");
    this.tokens.set(token, account.phone);
    return { token, user: this.publicUser(account) };
  }

  private loginByCode(phone: string, code: string): Account {
    const pending = this.codes.get(phone);
    if (!pending || this.now() - pending.sentAt >= CODE_LIFETIME_MS) {
      this.codes.delete(phone);
      throw new HttpError(401, "验证码已过期，请重新获取");
    }
    const given = Buffer.from(code);
    const expected = Buffer.from(pending.code);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
      pending.failures += 1;
      if (pending.failures >= CODE_MAX_FAILURES) this.codes.delete(phone);
      throw new HttpError(401, "验证码不正确");
    }
    this.codes.delete(phone); // a code signs in once
    let account = this.accounts.get(phone);
    if (!account) {
      account = { phone, display_name: `用户${phone.slice(-4)}`, created_ms: this.now() };
      this.accounts.set(phone, account);
    }
    return account;
  }

  /** The phone of a valid bearer token; 401 otherwise. */
  authenticate(authorization: string | undefined): { phone: string; token: string } {
    const match = /^Bearer (\S+)$/.exec(authorization ?? "");
    const phone = match ? this.tokens.get(match[1]) : undefined;
    if (!match || !phone) throw new HttpError(401, "登录已失效，请重新登录");
    return { phone, token: match[1] };
  }

  account(phone: string): PublicUser {
    return this.publicUser(this.require(phone));
  }

  rename(phone: string, body: Record<string, unknown>): PublicUser {
    const name = body.display_name;
    if (!text(name)) throw new HttpError(400, "昵称应为文本");
    if (name.trim() === "") throw new HttpError(400, "昵称不能为空");
    if ([...name].length > MAX_DISPLAY_NAME_LENGTH) throw new HttpError(400, "昵称最多 40 个字符");
    const account = this.require(phone);
    account.display_name = name;
    return this.publicUser(account);
  }

  async setPassword(phone: string, body: Record<string, unknown>): Promise<Record<string, never>> {
    const { password, old_password: old } = body;
    if (!text(password)) throw new HttpError(400, "新密码应为文本");
    if ([...password].length < MIN_PASSWORD_LENGTH) throw new HttpError(400, "新密码至少 8 个字符");
    if (password.length > 256) throw new HttpError(400, "新密码过长");
    const account = this.require(phone);
    // Wrong old passwords are 400, not 401: a 401 would end the client's session.
    if (account.password && (!text(old) || !(await passwordMatches(account, old)))) {
      throw new HttpError(400, "原密码不正确");
    }
    const salt = randomBytes(16);
    account.password = { salt, hash: await hashPassword(password, salt) };
    return {};
  }

  logout(token: string): void {
    this.tokens.delete(token);
  }

  private require(phone: string): Account {
    const account = this.accounts.get(phone);
    if (!account) throw new HttpError(401, "登录已失效，请重新登录");
    return account;
  }

  private publicUser(account: Account): PublicUser {
    return {
      display_name: account.display_name,
      phone: account.phone,
      has_password: account.password !== undefined,
      created_ms: account.created_ms,
    };
  }
}
