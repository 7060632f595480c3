export const menuKeptHeight = 200

// Where a context menu opens: at the pointer, moved left and up so that its width and 200
// pixels of height stay inside the window.
export function menuPosition(x: number, y: number, menuWidth: number, windowWidth: number, windowHeight: number) {
  return {
    left: Math.max(0, Math.min(x, windowWidth - menuWidth)),
    top: Math.max(0, Math.min(y, windowHeight - menuKeptHeight)),
  }
}
