#!/usr/bin/env node
// @ts-nocheck -- a throw-away stand-in, replaced by the real binary once it is built
// A small stand-in for varkhold-bridge, used only when the real binary has not been built.
// It speaks the same line protocol for the commands the page's shell needs.

import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const dataHome = process.env.XDG_DATA_HOME || join(homedir(), '.local', 'share');
const appDir = join(dataHome, 'com.varkhold.launcher');
const stores = new Map();
const dialogAnswers = [];

function write(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

function storePath(name) {
  if (typeof name !== 'string' || !/^[A-Za-z0-9._-]+$/.test(name) || name.includes('..')) throw new Error('Invalid store path');
  return join(appDir, name);
}

function loadStore(name, autoSave) {
  let values = {};
  try {
    values = JSON.parse(readFileSync(storePath(name), 'utf8'));
  } catch {
    values = {};
  }
  stores.set(name, { values, autoSave });
}

function saveStore(name) {
  const store = stores.get(name);
  mkdirSync(appDir, { recursive: true });
  const path = storePath(name);
  writeFileSync(`${path}.tmp`, JSON.stringify(store.values));
  renameSync(`${path}.tmp`, path);
}

function store(name) {
  const entry = stores.get(name);
  if (!entry) throw new Error(`Store not loaded: ${name}`);
  return entry;
}

const handlers = {
  launcher_platform: () => ({ platform: 'linux', architecture: 'x86_64' }),
  launcher_update_info: () => ({ version: '1.0.8', development: true, configured: false, requires_system_authorization: false }),
  'store.load': ({ path, autoSave }) => (loadStore(path, autoSave !== false), null),
  'store.get': ({ path, key }) => store(path).values[key] ?? null,
  'store.has': ({ path, key }) => Object.hasOwn(store(path).values, key),
  'store.set': ({ path, key, value }) => {
    store(path).values[key] = value;
    if (store(path).autoSave) saveStore(path);
    return null;
  },
  'store.delete': ({ path, key }) => {
    const existed = Object.hasOwn(store(path).values, key);
    delete store(path).values[key];
    if (store(path).autoSave) saveStore(path);
    return existed;
  },
  'store.save': ({ path }) => (saveStore(path), null),
  'path.home_dir': () => process.env.HOME || homedir(),
  'path.app_local_data_dir': () => appDir,
  'path.join': ({ parts }) => join(...parts),
  'app.version': () => '1.0.8',
  'bridge.queue_dialog_answer': ({ value }) => (dialogAnswers.push(value), null),
};

function recorded(cmd, args) {
  write({ event: 'bridge-recorded', payload: { cmd, args } });
  if (cmd === 'dialog.confirm') return dialogAnswers.length ? dialogAnswers.shift() : false;
  if (cmd.startsWith('dialog.')) return dialogAnswers.length ? dialogAnswers.shift() : null;
  return null;
}

const lines = createInterface({ input: process.stdin });
lines.on('line', (line) => {
  if (!line.trim()) return;
  let request;
  try {
    request = JSON.parse(line);
  } catch {
    return;
  }
  const { id, cmd, args = {} } = request;
  try {
    const handler = handlers[cmd];
    let value;
    if (handler) value = handler(args);
    else if (/^(dialog|opener|window)\./.test(cmd)) value = recorded(cmd, args);
    else throw new Error(`Unknown command ${cmd}`);
    write({ id, ok: value });
  } catch (error) {
    write({ id, error: error instanceof Error ? error.message : String(error) });
  }
});
