// Small DOM helpers, the confirmation sheet and the toast. Text always goes
// in as text, never as markup, since much of it comes from outside the page.

export function h(tag, attrs = {}, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs ?? {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2).toLowerCase(), v);
    else if (k === "class") el.className = v;
    else if (k === "value") el.value = v;
    else if (k in el && typeof v !== "string") el[k] = v;
    else el.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children.flat(Infinity)) {
    if (c === null || c === undefined || c === false) continue;
    el.append(c instanceof Node ? c : String(c));
  }
  return el;
}

let toastTimer = 0;

export function toast(text) {
  const el = document.getElementById("toast");
  if (!el) return;
  el.textContent = String(text ?? "");
  el.hidden = !el.textContent;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    el.hidden = true;
    el.textContent = "";
  }, 8000);
}

let closeOpen = null;

export function sheetOpen() {
  return document.getElementById("sheet")?.open === true;
}

// Shows a modal sheet with a title, a body and buttons; resolves with the
// value of the button chosen, or `dismissed` when it is closed otherwise.
export function sheet({ title = "", body = [], buttons = [], dismissed = false }) {
  const dialog = document.getElementById("sheet");
  if (closeOpen) closeOpen(dismissed);
  return new Promise((resolve) => {
    let done = false;
    const finish = (value) => {
      if (done) return;
      done = true;
      closeOpen = null;
      dialog.removeEventListener("close", onClose);
      if (dialog.open) dialog.close();
      resolve(value);
    };
    // The close event of a sheet closed just before this one may only now
    // arrive: while the dialog is open again it is not this sheet's.
    const onClose = () => {
      if (!dialog.open) finish(dismissed);
    };
    closeOpen = finish;
    const heading = h("h2", { id: "sheet-title" }, title);
    const actions = h(
      "div",
      { class: "actions" },
      buttons.map((b) =>
        h("button", { type: "button", class: b.primary ? "primary" : "", onclick: async () => {
          if (b.before && (await b.before()) === false) return;
          finish(b.value);
        } }, b.label),
      ),
    );
    dialog.replaceChildren(heading, h("div", { class: "sheet-body" }, body), actions);
    dialog.setAttribute("aria-labelledby", "sheet-title");
    dialog.addEventListener("close", onClose);
    dialog.showModal();
    (actions.querySelector(".primary") ?? actions.querySelector("button"))?.focus();
  });
}
