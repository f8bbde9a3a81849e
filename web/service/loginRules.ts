/** What the sign-in page accepts; nothing is trimmed or normalised before these checks. */

const PHONE_PATTERN = /^1\d{10}$/;

export const isValidPhone = (phone: string): boolean => PHONE_PATTERN.test(phone);

/** Six characters of any kind: the service judges the code itself. */
export const isCompleteCode = (code: string): boolean => code.length === 6;

export const LOGIN_TABS = ["验证码登录", "密码登录"] as const;
export type LoginTab = 0 | 1;

export interface LoginForm {
  tab: LoginTab;
  phone: string;
  code: string;
  password: string;
  agreed: boolean;
  busy: boolean;
  countdown: number;
}

export function canRequestCode(form: LoginForm): boolean {
  return !form.busy && form.countdown === 0 && isValidPhone(form.phone);
}

export function canSubmit(form: LoginForm): boolean {
  if (form.busy || !form.agreed || !isValidPhone(form.phone)) return false;
  return form.tab === 0 ? isCompleteCode(form.code) : form.password !== "";
}

/** The sign-in body: only the secret of the chosen tab travels. */
export function loginBody(form: LoginForm): string {
  const base = { phone: form.phone, agreement_accepted: form.agreed };
  return JSON.stringify(
    form.tab === 0 ? { ...base, code: form.code } : { ...base, password: form.password },
  );
}

/** Whole seconds of a code answer's `retry_after`; anything unusable starts no count-down. */
export function retrySeconds(retryAfter: unknown): number {
  const seconds = typeof retryAfter === "number" ? Math.floor(retryAfter) : 0;
  return Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
}
