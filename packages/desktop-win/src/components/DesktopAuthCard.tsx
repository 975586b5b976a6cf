import { shellWindow } from '@quorvane/shell-api';
import { useEffect, useRef, useState } from 'react';
import { useAuthLinks, type TakeAuthLink } from '../hooks/useAuthLinks';
import { useLatestLoad } from '../hooks/useLatestLoad';
import { useUpdatePrompt } from '../hooks/useUpdatePrompt';
import { readAuthFailure } from '../services/authFailure';
import { authService, type User } from '../services/authService';
import { signInWithEmail, signUpWithEmail, type EmailAuthOutcome } from '../services/emailAuth';
import { describeFailure } from '../services/failureText';
import { runOAuthPoll } from '../services/oauthPoll';
import { backendErrorText } from '../services/requestFailure';
import { prepareSignInWindow } from '../services/windowControl';
import { getErrorMessage } from '../types/errors';
import { AuthMessage, type CardMessage } from './AuthMessage';
import { AuthTabs, type AuthTab } from './AuthTabs';
import { BrandLogo } from './BrandLogo';
import { ConfirmationView } from './ConfirmationView';
import { ConfirmDialog } from './ConfirmDialog';
import { DraggableModal } from './DraggableModal';
import { EmailAuthForm } from './EmailAuthForm';
import { ForgotPasswordView } from './ForgotPasswordView';
import { ProviderButtons } from './ProviderButtons';
import { ResetPasswordView } from './ResetPasswordView';
import { TitleBarControls } from './TitleBarControls';
import { VerifyEmailSentView } from './VerifyEmailSentView';
import { VerifyEmailView } from './VerifyEmailView';

type CardView =
  | 'auth'
  | 'forgot-password'
  | 'reset-sent'
  | 'reset-password'
  | 'reset-success'
  | 'verify-email-sent'
  | 'verify-email'
  | 'email-verified';

type Provider = 'google' | 'microsoft';

interface DesktopAuthCardProps {
  onAuthSuccess: (user: User) => void;
}

const ACCOUNT_CREATED: CardMessage = { text: 'Account created. Sign in to continue.', tone: 'success' };
const SIGN_IN_INCOMPLETE: CardMessage = { text: 'Sign-in could not be completed. Please try again.', tone: 'error' };

const PROVIDERS: Record<Provider, { start: () => Promise<string>; logLine: string; fallback: string }> = {
  google: {
    start: () => authService.initiateGoogleAuth(),
    logLine: 'Google Sign In error:',
    fallback: 'Could not start Google sign-in. Check your connection and try again.',
  },
  microsoft: {
    start: () => authService.initiateMicrosoftAuth(),
    logLine: 'Microsoft Sign In error:',
    fallback: 'Could not start Microsoft sign-in. Check your connection and try again.',
  },
};

const MIN_NEW_PASSWORD_LENGTH = 12;
const RESEND_NOTE: CardMessage = { text: 'Verification email sent! Check your inbox.', tone: 'success' };
const RESEND_NOTE_MS = 3000;
const UNUSABLE_RESET_LINK = 'This reset link is invalid or has expired. Ask for a new one below.';
const UNUSABLE_VERIFICATION_LINK = 'This verification link is invalid or has expired.';

const mainWindow = shellWindow('main');

/**
 * What the window shows whenever nobody is signed in: e-mail sign-in and sign-up, sign-in through
 * Google or Microsoft, password reset and e-mail verification by the links of the backend's
 * e-mails, and the offer of a newer release.
 *
 * `loading` is the card's one busy flag, shared by every request and by a running OAuth sign-in;
 * `busy` mirrors it synchronously so that two starts in one tick cannot both pass. An answer is
 * shown only while the user is still where it was asked for: a request's result never overrides
 * a later move (a link, a back button) of the user.
 */
export function DesktopAuthCard({ onAuthSuccess }: DesktopAuthCardProps) {
  const [tab, setTab] = useState<AuthTab>('sign-in');
  const [view, setView] = useState<CardView>('auth');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [resetEmail, setResetEmail] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState<CardMessage | null>(null);
  const [emailFormatError, setEmailFormatError] = useState<string | null>(null);
  const [pendingVerificationEmail, setPendingVerificationEmail] = useState('');

  const busy = useRef(false);
  /** The view as of the last move, read synchronously by answers and links. */
  const viewNow = useRef<CardView>('auth');
  /** The card's requests: each move of the user supersedes the one in flight. */
  const requests = useLatestLoad({ session: null });
  // The tokens live here only; they are read synchronously when a link repeats.
  const resetToken = useRef('');
  const verifyEmailToken = useRef('');
  /** A verification link came while the card was busy with a request and waits for its end. */
  const waitingVerification = useRef(false);
  const shown = useRef(true);
  const stopPolling = useRef<(() => void) | null>(null);
  const resendNoteTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const showError = (text: string) => setMessage({ text, tone: 'error' });

  // At mount, in this order: the window requests, the update check, the links.
  useEffect(() => {
    shown.current = true;
    prepareSignInWindow().catch((error: unknown) =>
      console.error('Failed to initialize window:', describeFailure(error)),
    );
    return () => {
      shown.current = false;
      stopPolling.current?.();
      clearTimeout(resendNoteTimer.current);
    };
  }, []);
  const update = useUpdatePrompt(showError);

  const go = (next: CardView) => {
    viewNow.current = next;
    requests.supersede();
    setView(next);
  };

  const begin = () => {
    busy.current = true;
    setLoading(true);
    setMessage(null);
  };
  const end = () => {
    busy.current = false;
    setLoading(false);
  };
  /** Ends a request of the card's own; a verification link that came meanwhile is verified now. */
  const finishRequest = () => {
    end();
    if (waitingVerification.current && shown.current && viewNow.current === 'verify-email') {
      void handleVerifyEmail(verifyEmailToken.current);
    }
  };

  const askForVerification = (address: string) => {
    setPendingVerificationEmail(address);
    go('verify-email-sent');
  };

  const applyOutcome = (outcome: EmailAuthOutcome, address: string, asked: AuthTab) => {
    switch (outcome.status) {
      case 'signed-in':
        onAuthSuccess(outcome.user);
        return;
      case 'verification-required':
        askForVerification(address);
        return;
      case 'no-session':
        if (asked === 'sign-up') {
          setTab('sign-in');
          setMessage(ACCOUNT_CREATED);
        } else {
          setMessage(SIGN_IN_INCOMPLETE);
        }
    }
  };

  const handleEmailAuth = async () => {
    if (busy.current) return;
    begin();
    const request = requests.begin();
    const address = email;
    const asked = tab;
    try {
      const authenticate = asked === 'sign-in' ? signInWithEmail : signUpWithEmail;
      const outcome = await authenticate(address, password);
      if (outcome.status === 'signed-in' || request.current()) applyOutcome(outcome, address, asked);
    } catch (error) {
      const failure = readAuthFailure(error);
      if (!request.current()) return;
      if (failure.verificationRequired) askForVerification(address);
      else showError(failure.text);
    } finally {
      finishRequest();
    }
  };

  const startProviderSignIn = async (provider: Provider) => {
    if (busy.current) return;
    begin();
    const { start, logLine, fallback } = PROVIDERS[provider];
    let pollKey: string;
    try {
      pollKey = await start();
    } catch (error) {
      console.error(logLine, describeFailure(error));
      waitingVerification.current = false;
      showError(getErrorMessage(error) || fallback);
      end();
      return;
    }
    if (!shown.current) return;
    // The chain runs on from whatever view is shown; links and back buttons do not stop it.
    stopPolling.current = runOAuthPoll(pollKey, {
      onComplete: (user) => {
        stopPolling.current = null;
        onAuthSuccess(user);
      },
      onError: (text) => {
        stopPolling.current = null;
        // A verification link taken meanwhile is verified when it is followed again: the view
        // shows this text and the way back.
        waitingVerification.current = false;
        end();
        showError(text);
      },
    });
  };

  const handleForgotPassword = async () => {
    if (busy.current) return;
    begin();
    const request = requests.begin();
    try {
      await authService.requestPasswordReset(resetEmail);
      if (request.current()) go('reset-sent');
    } catch (error) {
      if (request.current()) showError(backendErrorText(error) ?? 'Failed to send reset email. Please try again.');
    } finally {
      finishRequest();
    }
  };

  const handleResetPassword = async () => {
    if (busy.current) return;
    if (newPassword.length < MIN_NEW_PASSWORD_LENGTH) {
      showError('Password must be at least 12 characters');
      return;
    }
    begin();
    const request = requests.begin();
    try {
      const result = await authService.resetPassword(resetToken.current, newPassword);
      if (!request.current()) return;
      if (result.success) go('reset-success');
      else showError(result.error || 'Failed to reset password. The link may have expired.');
    } catch (error) {
      if (request.current()) showError(backendErrorText(error) ?? 'Failed to reset password. Please try again.');
    } finally {
      finishRequest();
    }
  };

  const handleVerifyEmail = async (token: string) => {
    waitingVerification.current = false;
    begin();
    const result = await authService.verifyEmail(token);
    // Shown only while the view still waits for this token; another link that came meanwhile is
    // verified next, by `finishRequest`.
    if (shown.current && viewNow.current === 'verify-email' && verifyEmailToken.current === token) {
      waitingVerification.current = false;
      if (result.success) go('email-verified');
      else showError(result.error || 'Failed to verify email. The link may have expired.');
    }
    finishRequest();
  };

  const handleResendVerification = async () => {
    if (pendingVerificationEmail === '' || busy.current) return;
    begin();
    const request = requests.begin();
    const result = await authService.resendVerification(pendingVerificationEmail);
    finishRequest();
    if (!request.current()) return;
    if (!result.success) {
      showError(result.error || 'Failed to resend verification email.');
      return;
    }
    // Each note is its own value, so the timer of an earlier note never clears a later text.
    const note = { ...RESEND_NOTE };
    setMessage(note);
    clearTimeout(resendNoteTimer.current);
    resendNoteTimer.current = setTimeout(
      () => setMessage((current) => (current === note ? null : current)),
      RESEND_NOTE_MS,
    );
  };

  const handleBackToLogin = () => {
    go('auth');
    setMessage(null);
    setResetEmail('');
    setNewPassword('');
    resetToken.current = '';
    verifyEmailToken.current = '';
    waitingVerification.current = false;
    setPendingVerificationEmail('');
  };

  const showForgotPassword = () => {
    go('forgot-password');
    setMessage(null);
  };

  // The shell may hand over one link several times: a repeat of the link being shown changes
  // nothing, so a verification is never started twice for one click.
  const takeLink: TakeAuthLink = (link, origin) => {
    const current = viewNow.current;
    if (link.token === null) {
      // A damaged link: say so where the user can go on, rather than send it to the backend.
      if (link.kind === 'reset-password') {
        go('forgot-password');
        showError(UNUSABLE_RESET_LINK);
      } else {
        verifyEmailToken.current = '';
        waitingVerification.current = false;
        go('verify-email');
        showError(UNUSABLE_VERIFICATION_LINK);
      }
    } else if (link.kind === 'reset-password') {
      if (current === 'reset-password' && resetToken.current === link.token) return;
      console.log('[Deep Link] Found reset token');
      resetToken.current = link.token;
      go('reset-password');
      setMessage(null);
    } else {
      const repeated = verifyEmailToken.current === link.token;
      if (repeated && (current === 'email-verified' || (current === 'verify-email' && busy.current))) return;
      console.log('[Deep Link] Found verify-email token');
      verifyEmailToken.current = link.token;
      go('verify-email');
      setMessage(null);
      // While a request of the card runs, the verification follows its end; while an OAuth sign-in
      // polls, the view waits, and following the link again later verifies (as a repeat after a
      // failure does).
      if (busy.current) waitingVerification.current = true;
      else void handleVerifyEmail(link.token);
    }
    if (origin === 'shell') {
      mainWindow
        .setFocus()
        .catch((error: unknown) => console.error('[Deep Link] Failed to focus window:', describeFailure(error)));
    }
  };
  useAuthLinks(takeLink);

  const renderView = () => {
    switch (view) {
      case 'auth':
        return (
          <>
            <AuthTabs tab={tab} onChange={setTab} />
            {message && <AuthMessage message={message} />}
            <EmailAuthForm
              tab={tab}
              email={email}
              password={password}
              emailFormatError={emailFormatError}
              messageShown={message !== null}
              loading={loading}
              onEmailChange={setEmail}
              onPasswordChange={setPassword}
              onEmailFormatError={setEmailFormatError}
              onForgotPassword={showForgotPassword}
              onSubmit={() => void handleEmailAuth()}
            />
            <ProviderButtons
              loading={loading}
              onGoogle={() => void startProviderSignIn('google')}
              onMicrosoft={() => void startProviderSignIn('microsoft')}
            />
          </>
        );
      case 'forgot-password':
        return (
          <ForgotPasswordView
            email={resetEmail}
            loading={loading}
            message={message}
            onEmailChange={setResetEmail}
            onSubmit={() => void handleForgotPassword()}
            onBack={handleBackToLogin}
          />
        );
      case 'reset-sent':
        return (
          <ConfirmationView heading="Check Your Email" buttonLabel="Back to Sign In" onButton={handleBackToLogin}>
            <p className="m-0 text-sm text-indigo-100">
              If an account exists for <strong className="font-semibold text-white">{resetEmail}</strong>, you&apos;ll
              receive password reset instructions.
            </p>
            <p className="m-0 text-xs text-muted-foreground">
              Didn&apos;t receive the email? Check your spam folder or verify your email address.
            </p>
          </ConfirmationView>
        );
      case 'reset-password':
        return (
          <ResetPasswordView
            newPassword={newPassword}
            loading={loading}
            message={message}
            onPasswordChange={setNewPassword}
            onSubmit={() => void handleResetPassword()}
            onBack={handleBackToLogin}
          />
        );
      case 'reset-success':
        return (
          <ConfirmationView heading="Password Reset Complete" buttonLabel="Sign In" onButton={handleBackToLogin}>
            <p className="m-0 text-sm text-indigo-100">
              Your password has been successfully reset. You can now sign in with your new password.
            </p>
          </ConfirmationView>
        );
      case 'verify-email-sent':
        return (
          <VerifyEmailSentView
            email={pendingVerificationEmail}
            loading={loading}
            message={message}
            onResend={() => void handleResendVerification()}
            onBack={handleBackToLogin}
          />
        );
      case 'verify-email':
        return <VerifyEmailView loading={loading} message={message} onBack={handleBackToLogin} />;
      case 'email-verified':
        return (
          <ConfirmationView heading="Email Verified!" buttonLabel="Sign In" onButton={handleBackToLogin}>
            <p className="m-0 text-sm text-indigo-100">
              Your email has been successfully verified. You can now sign in to your account.
            </p>
          </ConfirmationView>
        );
    }
  };

  return (
    <>
      <DraggableModal controls={<TitleBarControls />}>
        <div className="flex w-full max-w-[400px] flex-col items-center gap-4 pb-1">
          <div className="flex flex-col items-center gap-1 text-center">
            <BrandLogo />
            <h1 className="m-0 text-3xl font-bold tracking-tight text-white">Quorvane</h1>
            <p className="m-0 text-sm text-muted-foreground">Voice to task. Instantly.</p>
          </div>
          {renderView()}
        </div>
      </DraggableModal>
      <ConfirmDialog
        open={update.availableUpdate !== null}
        title="Update Quorvane?"
        message={`Quorvane ${update.availableUpdate?.version ?? ''} is available. Install it now? The app will restart.`}
        confirmLabel="Install update"
        cancelLabel="Later"
        busy={update.installingUpdate}
        onConfirm={update.installAvailableUpdate}
        onCancel={update.declineUpdate}
      />
    </>
  );
}
