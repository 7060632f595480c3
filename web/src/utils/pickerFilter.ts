// Filtering of picker options by typed text: a plain, case-blind substring test (typed text is
// never read as a pattern, so "(" or "*" are ordinary characters).
export function textMatches(typed: string, ...fields: (string | null | undefined)[]): boolean {
  const needle = typed.toLowerCase()
  if (needle === '') return true
  return fields.some((field) => typeof field === 'string' && field.toLowerCase().indexOf(needle) !== -1)
}

export function filterByText<T>(list: T[], typed: string, fields: (item: T) => (string | null | undefined)[]): T[] {
  return list.filter((item) => textMatches(typed, ...fields(item)))
}
