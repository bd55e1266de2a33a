import { vi } from "vitest";

// jsdom has media elements without a media stack: nothing loads and `play` is unimplemented.
// While installed, every media element gets the state a real one would have and reports through
// the same events, so components under test read and drive it exactly as they would a real one.

export interface FakeMedia {
  /** Resolves by default; a test makes it refuse with `mockRejectedValueOnce`. */
  play: ReturnType<typeof vi.fn<() => Promise<void>>>;
  /** What the component asked of the element, in order: "seek 5", "play", "pause". */
  calls: string[];
  /** The element read its header: length known, seeking possible. */
  loadMetadata(durationSeconds: number): void;
  /** The element played on to a moment, as a real one reports it. */
  advanceTo(seconds: number): void;
  fire(type: string): void;
}

interface MediaState extends FakeMedia {
  paused: boolean;
  readyState: number;
  duration: number;
  currentTime: number;
  volume: number;
  muted: boolean;
}

const states = new WeakMap<HTMLMediaElement, MediaState>();
let nextDefaults: { volume: number; muted: boolean } = { volume: 1, muted: false };

function stateOf(video: HTMLMediaElement): MediaState {
  let state = states.get(video);
  if (state) return state;
  const fire = (type: string) => video.dispatchEvent(new Event(type));
  const created: MediaState = {
    ...nextDefaults,
    paused: true,
    readyState: 0,
    duration: Number.NaN,
    currentTime: 0,
    calls: [],
    play: vi.fn(async () => {
      created.paused = false;
      fire("play");
    }),
    loadMetadata(durationSeconds) {
      created.duration = durationSeconds;
      created.readyState = 1;
      fire("durationchange");
      fire("loadedmetadata");
    },
    advanceTo(seconds) {
      created.currentTime = seconds;
      fire("timeupdate");
    },
    fire,
  };
  state = created;
  states.set(video, state);
  return state;
}

export function mediaOf(video: HTMLMediaElement): FakeMedia {
  return stateOf(video);
}

/** Media elements created from now on start with this sound setting. */
export function nextMediaStartsWith(defaults: { volume: number; muted: boolean }): void {
  nextDefaults = defaults;
}

/** Replaces the media element's own members; the answer puts them back. */
export function installFakeMedia(): () => void {
  const proto = HTMLMediaElement.prototype;
  const names = ["paused", "readyState", "duration", "currentTime", "volume", "muted", "play", "pause"] as const;
  const originals = names.map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const);
  const changing = (name: "currentTime" | "volume" | "muted", event: string | null) => ({
    configurable: true,
    get(this: HTMLMediaElement) {
      return stateOf(this)[name];
    },
    set(this: HTMLMediaElement, value: never) {
      const state = stateOf(this);
      if (name === "currentTime") state.calls.push(`seek ${value}`);
      state[name] = value;
      if (event) state.fire(event);
    },
  });
  const reading = (name: "paused" | "readyState" | "duration") => ({
    configurable: true,
    get(this: HTMLMediaElement) {
      return stateOf(this)[name];
    },
  });
  Object.defineProperties(proto, {
    paused: reading("paused"),
    readyState: reading("readyState"),
    duration: reading("duration"),
    currentTime: changing("currentTime", null),
    volume: changing("volume", "volumechange"),
    muted: changing("muted", "volumechange"),
    play: {
      configurable: true,
      value(this: HTMLMediaElement) {
        const state = stateOf(this);
        state.calls.push("play");
        return state.play();
      },
    },
    pause: {
      configurable: true,
      value(this: HTMLMediaElement) {
        const state = stateOf(this);
        state.calls.push("pause");
        if (state.paused) return;
        state.paused = true;
        state.fire("pause");
      },
    },
  });
  return () => {
    nextDefaults = { volume: 1, muted: false };
    for (const [name, descriptor] of originals) {
      if (descriptor) Object.defineProperty(proto, name, descriptor);
      else delete (proto as unknown as Record<string, unknown>)[name];
    }
  };
}
