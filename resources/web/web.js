// The script of the web view's pages: it asks the program's own /api and builds the page from what it
// answers, always as text (never as markup), so nothing a task or an answer holds becomes part of the page.
"use strict";

const api = async (path, options = {}) => {
  const response = await fetch(path, {
    credentials: "same-origin",
    ...options,
    headers: { "X-Promptwright": "1", ...(options.headers || {}) },
  });
  let body = null;
  try { body = await response.json(); } catch (e) { body = null; }
  if (!response.ok) {
    throw new Error((body && body.error) || response.status + " " + response.statusText);
  }
  return body;
};

const element = (tag, properties = {}, ...children) => {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(properties)) {
    if (name === "text") node.textContent = value;
    else if (name === "className") node.className = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) {
    if (child !== null && child !== undefined) node.append(child);
  }
  return node;
};

const statusClass = (status) => "status-" + String(status || "").split(/[ :]/)[0].toLowerCase();

const notice = (text, isError) => {
  const box = document.getElementById("notice");
  if (!box) return;
  box.textContent = text;
  box.className = isError ? "notice error" : "notice";
  box.hidden = false;
};

async function showToday() {
  const box = document.getElementById("today");
  if (!box) return;
  try {
    const today = await api("/api/today");
    const cost = today.cost.toFixed(2);
    if (today.budgetPerDay !== null) {
      box.textContent = "Today: " + cost + " of " + today.budgetPerDay.toFixed(2);
      box.className = today.cost >= today.budgetPerDay ? "today over" : "today";
    } else {
      box.textContent = "Today: " + cost;
    }
  } catch (e) {
    box.textContent = "";
  }
}

function taskCard(task) {
  const facts = element("dl", {},
    element("dt", { text: "Schedule" }), element("dd", { text: task.schedule }),
    element("dt", { text: "Next run" }), element("dd", { text: task.nextRun }),
    element("dt", { text: "Last run" }), element("dd", { text: task.lastRun || "never" }),
    element("dt", { text: "Last result" }),
    element("dd", { text: task.lastResult || "-", className: statusClass(task.lastResult) }),
    element("dt", { text: "Model" }), element("dd", { text: task.model }));
  const run = element("button", { text: "Run now", className: "run-now" });
  run.addEventListener("click", async () => {
    run.disabled = true;
    try {
      const queued = await api("/api/tasks/" + encodeURIComponent(task.name) + "/run", { method: "POST" });
      notice("\u201c" + task.name + "\u201d is queued as run " + queued.id + ".", false);
      setTimeout(showTasks, 1500);
    } catch (e) {
      notice(e.message, true);
    } finally {
      run.disabled = false;
    }
  });
  const toggle = element("button", { text: task.enabled ? "Switch off" : "Switch on", className: "secondary" });
  toggle.addEventListener("click", async () => {
    toggle.disabled = true;
    try {
      await api("/api/tasks/" + encodeURIComponent(task.name) + "/enabled", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ enabled: !task.enabled }),
      });
      await showTasks();
    } catch (e) {
      notice(e.message, true);
      toggle.disabled = false;
    }
  });
  const history = element("a", { href: "/history?task=" + encodeURIComponent(task.name), text: "History" });
  return element("article", { className: "card", "data-task": task.name },
    element("h2", { text: task.name }), facts, element("div", { className: "actions" }, run, toggle, history));
}

async function showTasks() {
  const box = document.getElementById("tasks");
  try {
    const tasks = await api("/api/tasks");
    box.replaceChildren(...(tasks.length ? tasks.map(taskCard)
      : [element("p", { className: "muted", text: "No scheduled tasks yet." })]));
  } catch (e) {
    box.replaceChildren(element("p", { className: "notice error", text: e.message }));
  }
  showToday();
}

function runItem(run) {
  const when = (run.start || "").replace("T", " ").slice(0, 16);
  const preview = run.answer !== null ? run.answer.slice(0, 200) : (run.error || "");
  return element("li", {},
    element("a", { className: "run", href: "/runs/" + run.id },
      element("span", { className: "when", text: when }),
      element("span", { className: "task", text: run.task || "(no task)" }),
      element("span", { className: statusClass(run.status), text: run.status }),
      element("span", { className: "muted", text: run.model }),
      element("span", { className: "preview", text: preview })));
}

async function showHistory() {
  const list = document.getElementById("history");
  const query = new URLSearchParams();
  for (const [name, id] of [["task", "filterTask"], ["model", "filterModel"], ["status", "filterStatus"],
    ["hours", "filterHours"], ["search", "filterSearch"]]) {
    const value = document.getElementById(id).value.trim();
    if (value) query.set(name, value);
  }
  query.set("limit", "100");
  try {
    const runs = await api("/api/history?" + query.toString());
    list.replaceChildren(...(runs.length ? runs.map(runItem)
      : [element("li", { className: "muted", text: "No runs match." })]));
  } catch (e) {
    list.replaceChildren(element("li", { className: "notice error", text: e.message }));
  }
}

async function startHistory() {
  const taskBox = document.getElementById("filterTask");
  const modelBox = document.getElementById("filterModel");
  const wanted = new URLSearchParams(location.search).get("task") || "";
  try {
    // The names the history holds, as the History tab's boxes list them.
    const names = await api("/api/history/filters");
    for (const task of names.tasks) taskBox.append(element("option", { value: task, text: task }));
    for (const model of names.models) modelBox.append(element("option", { value: model, text: model }));
  } catch (e) { /* the list shows the error */ }
  if (wanted && ![...taskBox.options].some((option) => option.value === wanted)) {
    taskBox.append(element("option", { value: wanted, text: wanted }));
  }
  taskBox.value = wanted;
  let typing = null;
  document.getElementById("filterSearch").addEventListener("input", () => {
    clearTimeout(typing);
    typing = setTimeout(showHistory, 250);
  });
  for (const box of [taskBox, modelBox, document.getElementById("filterStatus"), document.getElementById("filterHours")]) {
    box.addEventListener("change", showHistory);
  }
  await showHistory();
  setInterval(showHistory, 3000);
}

document.addEventListener("DOMContentLoaded", () => {
  const page = document.body.dataset.page;
  if (page === "tasks") {
    showTasks();
    setInterval(showTasks, 10000);
  } else if (page === "history") {
    startHistory();
  }
});
