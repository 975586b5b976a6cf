/**
 * "or", then the identity providers' sign-in buttons, drawn to their published branding: white,
 * 40 px high, a 1 px border, the provider's mark left of the text.
 */
interface ProviderButtonsProps {
  loading: boolean;
  onGoogle: () => void;
  onMicrosoft: () => void;
}

const BUTTON =
  'flex h-10 w-full items-center justify-center gap-3 rounded border border-solid bg-[#FFFFFF] px-3 text-sm transition-[background-color,box-shadow] enabled:hover:bg-[#F8F9FA] enabled:hover:shadow-[0_1px_2px_rgba(60,64,67,0.3)] enabled:active:bg-[#F1F3F4] disabled:cursor-not-allowed disabled:opacity-60';

function GoogleMark() {
  return (
    <svg width="18" height="18" viewBox="0 0 48 48" aria-hidden="true" focusable="false">
      <path
        fill="#EA4335"
        d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z"
      />
      <path
        fill="#4285F4"
        d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z"
      />
      <path
        fill="#FBBC05"
        d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z"
      />
      <path
        fill="#34A853"
        d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z"
      />
    </svg>
  );
}

function MicrosoftMark() {
  return (
    <svg width="18" height="18" viewBox="0 0 21 21" aria-hidden="true" focusable="false">
      <rect x="1" y="1" width="9" height="9" fill="#F25022" />
      <rect x="11" y="1" width="9" height="9" fill="#7FBA00" />
      <rect x="1" y="11" width="9" height="9" fill="#00A4EF" />
      <rect x="11" y="11" width="9" height="9" fill="#FFB900" />
    </svg>
  );
}

export function ProviderButtons({ loading, onGoogle, onMicrosoft }: ProviderButtonsProps) {
  return (
    <div className="flex w-full flex-col">
      <div className="flex items-center gap-3 text-xs tracking-wider text-muted-foreground uppercase">
        <span aria-hidden="true" className="h-px flex-1 bg-border-default" />
        or
        <span aria-hidden="true" className="h-px flex-1 bg-border-default" />
      </div>
      <div className="mt-3 flex flex-col gap-[10px]">
        <button
          type="button"
          disabled={loading}
          onClick={onGoogle}
          className={`${BUTTON} border-[#747775] font-medium text-[#1F1F1F] [font-family:Roboto,'Helvetica_Neue',Arial,sans-serif]`}
        >
          <GoogleMark />
          Continue with Google
        </button>
        <button
          type="button"
          disabled={loading}
          onClick={onMicrosoft}
          className={`${BUTTON} border-[#8C8C8C] font-semibold text-[#5E5E5E] [font-family:'Segoe_UI','Helvetica_Neue',Arial,sans-serif]`}
        >
          <MicrosoftMark />
          Continue with Microsoft
        </button>
      </div>
    </div>
  );
}
