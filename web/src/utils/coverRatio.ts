// "1.78 : 1" for 480 × 270: the longer side over the shorter, two decimals without trailing
// zeros, on the longer side's place.
export function coverRatioText(width: number, height: number): string {
  if (width === height) return '1 : 1'
  const ratio = String(Number((Math.max(width, height) / Math.min(width, height)).toFixed(2)))
  return width > height ? `${ratio} : 1` : `1 : ${ratio}`
}

// "rgba(r, g, b, a)" with random channels 0..255 and an opacity 0..1 with two decimals.
export function randomRgba(random: () => number = Math.random): string {
  const channel = () => Math.floor(random() * 256)
  const alpha = Number(random().toFixed(2))
  return `rgba(${channel()}, ${channel()}, ${channel()}, ${alpha})`
}
