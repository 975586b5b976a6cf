/** The signed-in user's own account. */
import { emailSchema, literalConfirm, passwordSchema, tokenSchema } from './common.js';
import { UserSchema } from './records.js';
import { z } from './zod.js';

export const PROFILE_PATH = '/api/account/profile';
export const ProfileResponseSchema = z.object({ success: z.literal(true), data: UserSchema });
export const UpdateProfileSchema = z.strictObject({
  name: z.string().optional(),
  turboMode: z.boolean().optional(),
});

export const EMAIL_CHANGE_PATH = '/api/account/email';
export const EmailChangeSchema = z.object({ newEmail: emailSchema, password: passwordSchema.optional() });
export const EMAIL_CONFIRM_PATH = '/api/account/email/confirm';
export const EmailConfirmSchema = z.object({ token: tokenSchema });

export const AVATAR_URL_PATH = '/api/account/avatar/url';
/** Upload with POST, removal with DELETE. */
export const AVATAR_UPLOAD_PATH = '/api/account/avatar';
export const AVATAR_DELETE_PATH = '/api/account/avatar';

/** Deactivates the account; it can be restored until it is deleted for good. */
export const SOFT_DELETE_PATH = '/api/account/deactivate';
export const SoftDeleteSchema = z.object({ confirm: literalConfirm('DEACTIVATE') });
export const ACCOUNT_DELETE_PATH = '/api/account';
export const DeleteAccountSchema = z.object({
  confirm: literalConfirm('DELETE'),
  password: passwordSchema.optional(),
});
