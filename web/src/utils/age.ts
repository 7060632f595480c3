// Whole years between a birthday and today (or a reference date), as an absolute value; empty
// when the birthday cannot be read.
export function ageInYears(birthday: string, reference: string | Date = new Date()): number | null {
  const born = new Date(birthday).getTime()
  const at = (reference instanceof Date ? reference : new Date(reference)).getTime()
  if (!birthday || Number.isNaN(born) || Number.isNaN(at)) return null
  return Math.abs(new Date(at - born).getUTCFullYear() - 1970)
}
