// A full-window layer with a spinner; one at a time.
const overlayId = 'trovix-loading-overlay'

export const loading = {
  show() {
    if (document.getElementById(overlayId)) return
    const layer = document.createElement('div')
    layer.id = overlayId
    layer.className = 'trovix-loading-overlay'
    const spinner = document.createElement('div')
    spinner.className = 'trovix-loading-spinner'
    layer.appendChild(spinner)
    document.body.appendChild(layer)
  },
  hide() {
    document.getElementById(overlayId)?.remove()
  },
}
