/** Sign-in, session and identity-provider endpoints. */
import { emailSchema, nonEmptyText, oauthInitSourceSchema, passwordSchema, tokenSchema } from './common.js';
import { PASSWORD_RESET_SOURCES } from './enums.js';
import { dataOrTopLevel } from './envelope.js';
import { UserSchema } from './records.js';
import { z } from './zod.js';

export const REGISTER_PATH = '/auth/register';
export const RegisterSchema = z.object({ email: emailSchema, password: passwordSchema });
export const RegisterResponseSchema = z.object({
  success: z.boolean(),
  user: UserSchema,
  token: z.string().optional(),
  refreshToken: z.string().optional(),
  verificationRequired: z.boolean().optional(),
});

export const LOGIN_PATH = '/auth/login';
export const LoginSchema = z.object({ email: emailSchema, password: passwordSchema });
export const AuthSuccessSchema = z.object({
  success: z.literal(true),
  user: UserSchema,
  token: z.string(),
  refreshToken: z.string(),
  verificationRequired: z.boolean().optional(),
});

export const LOGOUT_PATH = '/auth/logout';
/** A client with nothing stored sends null; absent and null both mean "no token to revoke". */
export const LogoutSchema = z.object({
  refreshToken: z
    .string()
    .nullish()
    .transform((token) => token ?? ''),
});

export const REFRESH_PATH = '/auth/refresh';
export const RefreshSchema = z.object({ refreshToken: nonEmptyText('Refresh token is required').trim() });
export const RefreshSuccessSchema = z.object({
  success: z.literal(true),
  token: z.string(),
  refreshToken: z.string(),
  user: UserSchema,
});

/** Completion poll of an identity-provider sign-in, keyed by the client's one-time key. */
export const CHECK_AUTH_PATH = '/auth/check-auth';
export const CheckAuthSchema = z.object({ key: nonEmptyText('Auth key is required').trim() });
export const CheckAuthResponseSchema = dataOrTopLevel({
  token: z.string().optional(),
  refreshToken: z.string().optional(),
});

const ProviderInitQuerySchema = z.object({
  extension_id: z.string().optional(),
  source: oauthInitSourceSchema.optional(),
  redirect_url: z.string().optional(),
  key: z.string().optional(),
});
const ProviderCallbackQuerySchema = z.object({
  code: z.string().optional(),
  state: z.string().optional(),
  error: z.string().optional(),
  error_description: z.string().optional(),
});
export const OAuthInitResponseSchema = z.object({
  success: z.boolean(),
  data: z.object({ authUrl: z.string() }),
});

export const GOOGLE_INIT_PATH = '/auth/google';
export const GoogleInitQuerySchema = ProviderInitQuerySchema;
export const GOOGLE_CALLBACK_PATH = '/auth/google/callback';
export const GOOGLE_COMPLETE_PATH = '/auth/google/complete';
export const GOOGLE_DESKTOP_SUCCESS_PATH = '/auth/google/desktop-success';
export const GoogleCallbackQuerySchema = ProviderCallbackQuerySchema;

export const MICROSOFT_INIT_PATH = '/auth/microsoft';
export const MicrosoftInitQuerySchema = ProviderInitQuerySchema;
export const MICROSOFT_CALLBACK_PATH = '/auth/microsoft/callback';
export const MICROSOFT_COMPLETE_PATH = '/auth/microsoft/complete';
export const MICROSOFT_DESKTOP_SUCCESS_PATH = '/auth/microsoft/desktop-success';
export const MicrosoftCallbackQuerySchema = ProviderCallbackQuerySchema;

export const APPLE_SIGN_IN_PATH = '/auth/apple';
export const AppleSignInSchema = z.object({
  identityToken: nonEmptyText('Identity token is required'),
  nonce: z.string().optional(),
  name: z.string().nullish(),
});

export const REQUEST_PASSWORD_RESET_PATH = '/auth/request-password-reset';
export const RequestPasswordResetSchema = z.object({
  email: emailSchema,
  source: z.enum(PASSWORD_RESET_SOURCES).optional().default('web'),
});

export const RESET_PASSWORD_PATH = '/auth/reset-password';
export const ResetPasswordSchema = z.object({ token: tokenSchema, password: passwordSchema });
export const ResetPasswordResponseSchema = z.object({
  success: z.boolean(),
  error: z.object({ message: z.string().optional() }).optional(),
});

export const VERIFY_EMAIL_PATH = '/auth/verify-email';
export const VerifyEmailQuerySchema = z.object({ token: tokenSchema });
export const VerifyEmailBodySchema = z.object({ token: tokenSchema });

export const RESEND_VERIFICATION_PATH = '/auth/resend-verification';
export const ResendVerificationSchema = z.object({ email: emailSchema });

/** Answers in which an absent `success` counts as success. */
export const OptionalSuccessResponseSchema = z.object({ success: z.boolean().nullish() });

/** A one-time key that signs the user in to the web portal. */
export const PORTAL_KEY_PATH = '/auth/portal-key';
export const PortalKeyResponseSchema = z.object({ authKey: z.string() });
export const PORTAL_SESSION_PATH = '/auth/portal-session';
export const PortalSessionSchema = z.object({ authKey: nonEmptyText('Auth key is required').trim() });

/** Checks the bearer token and answers with the session's user. */
export const VERIFY_PATH = '/auth/verify';
/** Whether the caller is signed in, without failing when not. */
export const STATUS_PATH = '/auth/status';

/** Task-tool OAuth start: the prefix followed by the lower-case tool key. */
export const INTEGRATION_OAUTH_INIT_PATH_PREFIX = '/auth/';
/** Appended to the start path to form the provider's callback. */
export const INTEGRATION_OAUTH_CALLBACK_PATH_SUFFIX = '/callback';
export const IntegrationOAuthInitQuerySchema = z.object({
  extension_id: z.string().optional(),
  source: oauthInitSourceSchema.optional(),
  flow: z.string().optional(),
});
export const IntegrationOAuthCallbackQuerySchema = ProviderCallbackQuerySchema;
export const IntegrationOAuthInitResponseSchema = dataOrTopLevel({
  authUrl: z.string().optional(),
  url: z.string().optional(),
  redirectUrl: z.string().optional(),
  requiresManualSetup: z.boolean().optional(),
});

export const TRELLO_INIT_PATH = '/auth/trello';
export const TrelloInitQuerySchema = z.object({
  extension_id: z.string().optional(),
  source: oauthInitSourceSchema.optional(),
});
export const TRELLO_TOKEN_PATH = '/auth/trello/token';
export const TrelloTokenSchema = z.object({ token: nonEmptyText('Trello token is required') });
export const TRELLO_EXCHANGE_PATH = '/auth/trello/exchange';
export const TrelloExchangeSchema = z.object({
  oauth_token: nonEmptyText('OAuth token is required'),
  oauth_verifier: nonEmptyText('OAuth verifier is required'),
});
export const TRELLO_DESKTOP_CALLBACK_PATH = '/auth/trello/desktop-callback';
export const TrelloDesktopCallbackQuerySchema = z.object({
  oauth_token: z.string().optional(),
  oauth_verifier: z.string().optional(),
  state: z.string().optional(),
});
