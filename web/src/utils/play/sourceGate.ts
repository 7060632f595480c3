// video.js hands a source to its element some timer turns after player.src(): through its
// middleware on a timer, then once the player is ready (after a reset it is not, for a while).
// A reset in between stops neither, so a player closed meanwhile would still load the stream.
// Here a source reaches the element only while it is still the one the player was given.
import videojs from 'video.js'

type Player = ReturnType<typeof videojs>

const wanted = new WeakMap<Player, string>()

export function giveSource(player: Player, source: { src: string; type: string }) {
  wanted.set(player, source.src)
  player.src(source)
}

// The player's source, given or on its way, is no longer wanted.
export function withdrawSource(player: Player) {
  wanted.delete(player)
}

videojs.use('*', (player: Player) => ({
  setSource(source: { src: string }, next: (error: unknown, source: { src: string }) => void) {
    player.ready(() => {
      if (wanted.get(player) === source.src) next(null, source)
    })
  },
}))
