import { Mic } from 'lucide-react';
import { useState } from 'react';

const LOGO_SRC = '/images/logo-main.png';

/** The product's logo at 80 px; when its image cannot load, the app icon's mark is drawn instead. */
export function BrandLogo() {
  const [failed, setFailed] = useState(false);
  if (failed) {
    return (
      <span
        role="img"
        aria-label="Quorvane Logo"
        className="flex h-20 w-20 items-center justify-center rounded-full bg-[linear-gradient(180deg,#9276ff,#7c5cff)] shadow-[0_12px_28px_rgba(124,92,255,0.35)]"
      >
        <Mic size={40} strokeWidth={2.25} aria-hidden="true" className="text-white" />
      </span>
    );
  }
  return (
    <img
      src={LOGO_SRC}
      alt="Quorvane Logo"
      width={80}
      height={80}
      draggable={false}
      onError={() => setFailed(true)}
      className="h-20 w-20 object-contain"
    />
  );
}
