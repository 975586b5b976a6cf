/** Second factors, step-up checks, magic links, passwords and sessions. */
import { emailSchema, nonEmptyText, passwordSchema, tokenSchema, totpCodeSchema, uuidSchema } from './common.js';
import { PASSWORD_RESET_SOURCES } from './enums.js';
import { z } from './zod.js';

export const LOGIN_2FA_PATH = '/auth/login/2fa';
export const Login2FASchema = z.object({
  challengeToken: tokenSchema,
  code: z.union([totpCodeSchema, nonEmptyText('Recovery code is required')]),
});

export const STEP_UP_VERIFY_PATH = '/auth/step-up/verify';
export const StepUpVerifySchema = z
  .object({ password: passwordSchema.optional(), code: totpCodeSchema.optional() })
  .refine((body) => body.password !== undefined || body.code !== undefined, {
    error: 'Password or code is required',
  });
export const STEP_UP_REQUEST_EMAIL_PATH = '/auth/step-up/email';
export const StepUpRequestEmailSchema = z.strictObject({});
export const STEP_UP_EMAIL_CONFIRM_PATH = '/auth/step-up/email/confirm';
export const StepUpEmailConfirmSchema = z.object({ token: tokenSchema });

export const MAGIC_LINK_REQUEST_PATH = '/auth/magic-link';
export const MagicLinkRequestSchema = z.object({
  email: emailSchema,
  source: z.enum(PASSWORD_RESET_SOURCES).optional().default('web'),
});
export const MAGIC_LINK_CONSUME_PATH = '/auth/magic-link/consume';
export const MagicLinkConsumeSchema = z.object({ token: tokenSchema });

export const CHANGE_PASSWORD_PATH = '/auth/change-password';
export const ChangePasswordSchema = z.object({
  currentPassword: passwordSchema,
  newPassword: passwordSchema,
});
/** For accounts made through an identity provider, which have no password yet. */
export const SET_PASSWORD_PATH = '/auth/set-password';
export const SetPasswordSchema = z.object({ password: passwordSchema });

export const TOTP_STATUS_PATH = '/auth/2fa/totp';
export const TOTP_START_PATH = '/auth/2fa/totp/start';
export const TOTP_VERIFY_PATH = '/auth/2fa/totp/verify';
export const TOTP_DISABLE_PATH = '/auth/2fa/totp/disable';
export const RECOVERY_CODES_REGENERATE_PATH = '/auth/2fa/recovery-codes';
export const Totp2FAVerifySchema = z.object({ code: totpCodeSchema });
export const Totp2FADisableSchema = z.object({ code: totpCodeSchema });
export const RecoveryCodesRegenerateSchema = z.object({ code: totpCodeSchema });

export const SESSIONS_LIST_PATH = '/auth/sessions';
export const SESSION_REVOKE_PATH = '/auth/sessions/:id';
export const SESSIONS_REVOKE_ALL_OTHERS_PATH = '/auth/sessions/revoke-others';
export const SessionRevokeParamsSchema = z.object({ id: uuidSchema });
