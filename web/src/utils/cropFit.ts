// Geometry of the picture cropper: the crop box size and fitting a picture to the box.

export interface Size {
  width: number
  height: number
}

// Each side of the requested crop box is capped at its own maximum.
export function cappedCropSize(wanted: Partial<Size>, last: Size, max: Size): Size {
  return {
    width: Math.min(wanted.width || last.width, max.width),
    height: Math.min(wanted.height || last.height, max.height),
  }
}

// The scale at which the picture just covers the box: the smallest scale with no gap on either
// side, computed directly (no stepping, so a large picture never overshoots below the box).
// A quarter turn swaps the picture's sides.
export function fitScale(picture: Size, box: Size, quarterTurned = false): number {
  const width = quarterTurned ? picture.height : picture.width
  const height = quarterTurned ? picture.width : picture.height
  if (width <= 0 || height <= 0) return 1
  return Math.max(box.width / width, box.height / height)
}

// The picture's top-left corner (on screen) that puts the box at the picture's top-left
// ("left") or top-right ("right") corner, for a picture shown at `scale`.
export function alignedCorner(
  side: 'left' | 'right',
  picture: Size,
  scale: number,
  boxLeft: number,
  boxTop: number,
  box: Size,
  quarterTurned = false,
): { left: number; top: number } {
  const shownWidth = (quarterTurned ? picture.height : picture.width) * scale
  return {
    left: side === 'left' ? boxLeft : boxLeft + box.width - shownWidth,
    top: boxTop,
  }
}

// The cropper keeps a picture's position as the offset of its unscaled, unrotated frame and
// scales and turns it about the centre; this gives that offset for a wanted on-screen corner.
export function framePositionFor(corner: { left: number; top: number }, picture: Size, scale: number, quarterTurned = false) {
  const turnShiftX = quarterTurned ? ((picture.width - picture.height) * scale) / 2 : 0
  return {
    x: corner.left - (picture.width * (1 - scale)) / 2 - turnShiftX,
    y: corner.top - (picture.height * (1 - scale)) / 2 + turnShiftX,
  }
}
