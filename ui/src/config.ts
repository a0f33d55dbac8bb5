// Deployment values, fixed when the page is built (see build/config.mjs).

interface UiConfig {
  backendUrl: string;
  backendKey: string;
  webBuildOrigins: [string, string, string];
  version: string;
}

declare const __VARKHOLD_CONFIG__: UiConfig;

export const config: Readonly<UiConfig> = Object.freeze(__VARKHOLD_CONFIG__);

/** The version this page carries, shown until the launcher updater reports the running one. */
export const UI_VERSION = config.version;
