// The page's own storage: JSON values under plain keys in localStorage. When
// the storage cannot be used (private mode, full disk) the values live in
// memory for this session instead, so the page keeps working.

const PREFIX = "tesk:";
const memory = new Map();
const listeners = new Set();

function storage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export const store = {
  get(key) {
    let text = memory.get(key);
    const ls = storage();
    if (ls) {
      try {
        const saved = ls.getItem(PREFIX + key);
        if (saved !== null) text = saved;
      } catch {
        // fall back to memory
      }
    }
    if (text === undefined || text === null) return null;
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  },
  set(key, value) {
    const text = JSON.stringify(value ?? null);
    memory.set(key, text);
    const ls = storage();
    if (ls) {
      try {
        ls.setItem(PREFIX + key, text);
      } catch {
        // kept in memory
      }
    }
    for (const f of listeners) f(key, value);
    return value;
  },
  remove(key) {
    memory.delete(key);
    try {
      storage()?.removeItem(PREFIX + key);
    } catch {
      // nothing stored
    }
  },
  onChange(f) {
    listeners.add(f);
  },
};
