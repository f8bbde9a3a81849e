import type { User } from "./session";

/** The first three and last four characters around " **** "; nothing for a missing number. */
export function maskPhone(phone: string | undefined): string {
  if (!phone) return "";
  return `${phone.slice(0, 3)} **** ${phone.slice(-4)}`;
}

/** The first character of the nickname (a whole character, not half a surrogate pair). */
export function avatarLetter(displayName: string | undefined): string {
  return Array.from(displayName ?? "")[0] ?? "";
}

export interface PasswordTexts {
  title: string;
  caption: string;
  action: string;
}

export function passwordTexts(user: Pick<User, "has_password">): PasswordTexts {
  return user.has_password
    ? { title: "登录密码", caption: "也可随时使用验证码登录", action: "修改密码" }
    : { title: "设置登录密码", caption: "设置后可使用手机号和密码登录", action: "设置密码" };
}

export const MIN_PASSWORD_LENGTH = 8;
