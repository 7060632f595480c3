import type { Size } from '@/utils/cropFit'

// Redraws a picture at the size chosen from its natural size, as a JPEG of quality 0.9 with
// high-quality resampling.
export function scaledJpeg(source: string, sizeFor: (natural: Size) => Size): Promise<{ dataUrl: string; size: Size }> {
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => {
      const size = sizeFor({ width: img.naturalWidth, height: img.naturalHeight })
      const canvas = document.createElement('canvas')
      canvas.width = size.width
      canvas.height = size.height
      const context = canvas.getContext('2d')
      if (!context) return reject(new Error('no canvas'))
      context.imageSmoothingEnabled = true
      context.imageSmoothingQuality = 'high'
      context.drawImage(img, 0, 0, size.width, size.height)
      resolve({ dataUrl: canvas.toDataURL('image/jpeg', 0.9), size })
    }
    img.onerror = () => reject(new Error('picture not readable'))
    img.src = source
  })
}
