import { ElMessageBox } from 'element-plus'

// A warning message box; confirming runs onConfirm, cancelling or closing onCancel.
export function confirmBox(
  text: string,
  onConfirm: () => void,
  onCancel: () => void = () => {},
  title = 'Warning',
  confirmButtonText = 'OK',
  cancelButtonText = 'Cancel',
) {
  ElMessageBox.confirm(text, title, { type: 'warning', confirmButtonText, cancelButtonText })
    .then(onConfirm)
    .catch(onCancel)
}
