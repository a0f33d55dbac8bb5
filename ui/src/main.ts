import { backendAuth } from './backend/client';
import { config } from './config';
import { missingTranslations } from './i18n/i18n';
import { startApp } from './shell/app';

// Under the end-to-end harness, let it ask which interface texts had no translation.
if ('__VARKHOLD_TEST_BRIDGE__' in window) {
  Object.assign(window, { __VARKHOLD_MISSING_TRANSLATIONS__: missingTranslations });
}

let auth = null;
try {
  auth = backendAuth();
} catch (error) {
  console.warn('Could not start the backend client:', error);
}
startApp({ backendUrl: config.backendUrl, auth });
