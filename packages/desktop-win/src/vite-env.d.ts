/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The backend origin the client was built for. */
  readonly QUORVANE_API_URL: string;
}
