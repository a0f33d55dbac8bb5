/** English text → [Spanish (Rioplatense, voseo), German (du)]. */
export type Rows = Readonly<Record<string, readonly [es: string, de: string]>>;
