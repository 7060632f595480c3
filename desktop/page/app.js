// The title bar's script. It runs in a script world of its own, injected by the native window
// into this page alone (never into the frame below), and is the only code that can reach the
// window's bridge.
(() => {
  if (window !== window.top || location.protocol !== 'trovix:') return

  const defaultUrl = 'http://127.0.0.1:12345'
  const pending = new Map()
  let nextId = 1

  // The native side answers a call by running trovixReply(id, value) in this world.
  window.trovixReply = (id, value) => {
    const resolve = pending.get(id)
    if (!resolve) return
    pending.delete(id)
    resolve(value)
  }

  function call(name, arg = '') {
    return new Promise((resolve, reject) => {
      const id = nextId++
      pending.set(id, resolve)
      try {
        window.webkit.messageHandlers.trovix.postMessage({ id, call: name, arg: String(arg) })
      } catch (err) {
        pending.delete(id)
        reject(err)
      }
    })
  }

  function element(tag, props = {}, children = []) {
    const el = document.createElement(tag)
    Object.assign(el, props)
    for (const child of children) el.appendChild(child)
    return el
  }

  const maximise = element('button', { className: 'maximise', textContent: '□' })
  const frame = element('iframe', { id: 'webview', src: defaultUrl })
  const view = element('div', { className: 'shell' }, [
    element('div', { className: 'title-bar' }, [
      element('div', { className: 'title', textContent: 'Trovix' }),
      element('div', { className: 'buttons' }, [
        element('button', { className: 'minimise', textContent: '─', onclick: () => call('WindowMinimise') }),
        maximise,
        element('button', { className: 'close', textContent: '×', onclick: () => call('Quit') }),
      ]),
    ]),
    element('div', { className: 'content' }, [frame]),
  ])
  document.getElementById('app').appendChild(view)

  function showGlyph(maximised) {
    maximise.textContent = maximised ? '\u2750' : '□'
  }
  async function showMaximised() {
    showGlyph(await call('WindowIsMaximised'))
  }
  // The window manager changes the state after a toggle returns: the native side reports it.
  window.trovixMaximisedChanged = showGlyph
  maximise.onclick = async () => {
    await call('WindowToggleMaximise')
    await showMaximised()
  }

  showMaximised()
  call('GetURL').then(
    (url) => { if (url) frame.src = url },
    (err) => console.log('Failed to get URL from backend:', err),
  )
})()
