export const LANGUAGES = ['en', 'es', 'de'] as const;
export type Language = (typeof LANGUAGES)[number];
export const DEFAULT_LANGUAGE: Language = 'en';

export interface LanguageInfo {
  /** The language's own name, shown untranslated in the selector and the report form. */
  label: string;
  flag: string;
  /** Numbers, percentages and change-history dates. */
  locale: string;
  ticketDateLocale: string;
  newsDateLocale: string;
}

export const LANGUAGE_INFO: Readonly<Record<Language, LanguageInfo>> = {
  en: { label: 'English', flag: '/images/flags/en.svg', locale: 'en-GB', ticketDateLocale: 'en-GB', newsDateLocale: 'en-GB' },
  es: { label: 'Español', flag: '/images/flags/es.svg', locale: 'es-ES', ticketDateLocale: 'es-AR', newsDateLocale: 'es' },
  de: { label: 'Deutsch', flag: '/images/flags/de.svg', locale: 'de-DE', ticketDateLocale: 'de-DE', newsDateLocale: 'de' },
};

/** The order of the language selector's options. */
export const SELECTOR_ORDER: readonly Language[] = ['es', 'en', 'de'];

export function isLanguage(value: unknown): value is Language {
  return typeof value === 'string' && (LANGUAGES as readonly string[]).includes(value);
}
