import { ElMessageBox } from 'element-plus'
import type { SfmTexts } from './texts'

// A four-digit number the user types back before a delete.
export const randomDeleteCode = () => String(1000 + Math.floor(Math.random() * 9000))

// Asks before deleting: with validation the user must type the number shown, exactly;
// otherwise a plain confirm box. Answers whether to delete.
export function confirmDelete(t: SfmTexts, validation: boolean): Promise<boolean> {
  const title = t('warning') || 'Warning'
  const buttons = { confirmButtonText: t('confirm') || 'OK', cancelButtonText: t('cancel') }
  if (!validation) {
    return ElMessageBox.confirm(t('confirmDelete'), title, { type: 'warning', ...buttons }).then(() => true, () => false)
  }
  const code = randomDeleteCode()
  return ElMessageBox.prompt(`${t('deleteCode')} : ${code}`, title, {
    ...buttons,
    customClass: 'sfm-delete-prompt',
    inputValidator: (value) => value === code || t('inputError'),
  }).then(() => true, () => false)
}
