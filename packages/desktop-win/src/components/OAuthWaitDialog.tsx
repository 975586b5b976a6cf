import { DialogFrame } from './DialogFrame';
import { Spinner } from './Spinner';

interface OAuthWaitDialogProps {
  open: boolean;
  /** The tool's display name; empty when there is no attempt behind the dialog. */
  integrationName: string;
  onCancel: () => void;
}

/** The sign-in wait dialog: covers the whole window until the attempt ends or the user cancels. */
export function OAuthWaitDialog({ open, integrationName, onCancel }: OAuthWaitDialogProps) {
  return (
    <DialogFrame
      open={open}
      labelledBy="oauth-wait-title"
      describedBy="oauth-wait-line"
      backdropClassName="z-50 animate-fade-in bg-black/72"
      panelClassName="qv-panel-elevated flex w-full max-w-sm flex-col items-center gap-4 rounded-2xl p-6 text-center"
    >
      <Spinner className="h-12 w-12 border-4 border-indigo-400" />
      <h2 id="oauth-wait-title" className="m-0 text-lg font-semibold text-white">
        Finish {integrationName || 'integration'} sign-in
      </h2>
      <p id="oauth-wait-line" className="m-0 text-sm text-foreground/90">
        Complete the authentication in the popup window, then return here.
      </p>
      <p className="m-0 text-xs leading-5 text-muted-foreground">
        If the provider page opens but Google does nothing, try another sign-in option such as Apple or email/password,
        and allow popups plus third-party cookies.
      </p>
      <button type="button" onClick={onCancel} className="qv-btn-primary rounded-xl px-5 py-2 text-sm">
        Cancel
      </button>
    </DialogFrame>
  );
}
