import { useEffect, useRef, useState } from 'react';
import { readAuthFailure } from '../services/authFailure';
import type { User } from '../services/authService';
import { signInWithEmail, signUpWithEmail, type EmailAuthOutcome } from '../services/emailAuth';
import { describeFailure } from '../services/failureText';
import { prepareSignInWindow } from '../services/windowControl';
import { AuthMessage, type CardMessage } from './AuthMessage';
import { AuthTabs, type AuthTab } from './AuthTabs';
import { BrandLogo } from './BrandLogo';
import { DraggableModal } from './DraggableModal';
import { EmailAuthForm } from './EmailAuthForm';
import { TitleBarControls } from './TitleBarControls';
import { VerifyEmailSentView } from './VerifyEmailSentView';

type CardView = 'auth' | 'verify-email-sent';

interface DesktopAuthCardProps {
  onAuthSuccess: (user: User) => void;
}

const ACCOUNT_CREATED: CardMessage = { text: 'Account created. Sign in to continue.', tone: 'success' };
const SIGN_IN_INCOMPLETE: CardMessage = { text: 'Sign-in could not be completed. Please try again.', tone: 'error' };

/** What the window shows whenever nobody is signed in: e-mail sign-in and sign-up. */
export function DesktopAuthCard({ onAuthSuccess }: DesktopAuthCardProps) {
  const [tab, setTab] = useState<AuthTab>('sign-in');
  const [view, setView] = useState<CardView>('auth');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState<CardMessage | null>(null);
  const [emailFormatError, setEmailFormatError] = useState<string | null>(null);
  const [pendingVerificationEmail, setPendingVerificationEmail] = useState('');
  // Read synchronously, so Enter pressed again before the button is disabled submits nothing.
  const submitting = useRef(false);

  useEffect(() => {
    prepareSignInWindow().catch((error: unknown) =>
      console.error('Failed to initialize window:', describeFailure(error)),
    );
  }, []);

  const askForVerification = (address: string) => {
    setPendingVerificationEmail(address);
    setView('verify-email-sent');
  };

  const applyOutcome = (outcome: EmailAuthOutcome, address: string) => {
    switch (outcome.status) {
      case 'signed-in':
        onAuthSuccess(outcome.user);
        return;
      case 'verification-required':
        askForVerification(address);
        return;
      case 'no-session':
        if (tab === 'sign-up') {
          setTab('sign-in');
          setMessage(ACCOUNT_CREATED);
        } else {
          setMessage(SIGN_IN_INCOMPLETE);
        }
    }
  };

  const handleEmailAuth = async () => {
    if (submitting.current) return;
    submitting.current = true;
    setLoading(true);
    setMessage(null);
    const address = email;
    try {
      const authenticate = tab === 'sign-in' ? signInWithEmail : signUpWithEmail;
      applyOutcome(await authenticate(address, password), address);
    } catch (error) {
      const failure = readAuthFailure(error);
      if (failure.verificationRequired) askForVerification(address);
      else setMessage({ text: failure.text, tone: 'error' });
    } finally {
      submitting.current = false;
      setLoading(false);
    }
  };

  const handleBackToLogin = () => {
    setView('auth');
    setMessage(null);
    setPendingVerificationEmail('');
  };

  return (
    <DraggableModal>
      <div className="flex w-full justify-start">
        <TitleBarControls />
      </div>
      <div className="flex w-full max-w-[400px] flex-col items-center gap-5 pt-1 pb-3">
        <div className="flex flex-col items-center gap-2 text-center">
          <BrandLogo />
          <h1 className="m-0 text-3xl font-bold tracking-tight text-white">Quorvane</h1>
          <p className="m-0 text-sm text-muted-foreground">Voice to task. Instantly.</p>
        </div>
        {view === 'auth' ? (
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
              onSubmit={() => void handleEmailAuth()}
            />
          </>
        ) : (
          <VerifyEmailSentView email={pendingVerificationEmail} onBack={handleBackToLogin} />
        )}
      </div>
    </DraggableModal>
  );
}
