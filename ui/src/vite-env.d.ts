/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_MORVELLAN_DEV?: string;
  readonly VITE_MORVELLAN_SERVICE_ORIGIN?: string;
}

/** The application's version, from the top-level CMakeLists.txt (see vite.config.ts). */
declare const __APP_VERSION__: string;

declare module "*/fake-shell.js";
