/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_MORVELLAN_DEV?: string;
  readonly VITE_MORVELLAN_SERVICE_ORIGIN?: string;
}

declare module "*/fake-shell.js";
