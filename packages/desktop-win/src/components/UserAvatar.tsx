import { User as UserIcon } from 'lucide-react';
import { useState } from 'react';

interface UserAvatarProps {
  picture: string | null | undefined;
  /** Diameter in pixels. */
  size: number;
}

/**
 * The user's picture, or a user icon when there is none or it fails to load (for instance a host the
 * content security policy does not admit). A failure holds until the address changes.
 */
export function UserAvatar({ picture, size }: UserAvatarProps) {
  const [failedPicture, setFailedPicture] = useState<string | null>(null);
  const style = { width: size, height: size };

  if (picture && picture !== failedPicture) {
    return (
      <img
        src={picture}
        alt=""
        referrerPolicy="no-referrer"
        crossOrigin="anonymous"
        draggable={false}
        onError={() => setFailedPicture(picture)}
        style={style}
        className="shrink-0 rounded-full object-cover"
      />
    );
  }
  return (
    <span
      aria-hidden="true"
      style={style}
      className="flex shrink-0 items-center justify-center rounded-full bg-indigo-700/70 text-indigo-100"
    >
      <UserIcon size={Math.round(size * 0.55)} />
    </span>
  );
}
