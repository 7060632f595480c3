import { videoCallerLink } from './mediaUrls'

// The top-level window when the page runs inside a frame (the desktop shell), else our own.
export function topWindow(): Window {
  try {
    return window.top && window.top !== window.self ? window.top : window
  } catch {
    return window
  }
}

// Hands a video address to the local player through the video caller's link.
export function openVideoCaller(address: string) {
  const link = videoCallerLink(window.location.origin, address)
  console.log('尝试打开云播放协议链接:', link)
  try {
    topWindow().location.href = link
  } catch (error) {
    console.error('打开云播放器失败:', error)
    window.alert('无法打开云播放器，请确保已正确安装并配置了相关组件。')
  }
}
