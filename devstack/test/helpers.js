// @ts-check
// A whole stack per test file: a temporary state folder, ports chosen by the
// system, a clock the tests can move, and clients for it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import https from 'node:https';
import { createClient } from '@supabase/supabase-js';
import { makeConfig, statePaths } from '../src/config.js';
import { setup, startStack } from '../src/stack.js';

class NoWebSocket {
  constructor() { throw new Error('realtime is not used by the launcher'); }
}

/**
 * @param {Partial<import('../src/config.js').Config>} [overrides]
 */
export async function startTestStack(overrides = {}) {
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devstack-test-'));
  const clock = { offsetMs: 0 };
  const config = makeConfig({
    stateDir,
    ports: { api: 0, storage: 0, releases: 0, web1: 0, web2: 0, web3: 0 },
    now: () => Date.now() + clock.offsetMs,
    quiet: true,
    ...overrides,
  });
  setup(config);
  const stack = await startStack(config);
  const paths = statePaths(config);
  const ca = fs.readFileSync(paths.caCert);

  const t = {
    config,
    stack,
    clock,
    paths,
    ports: stack.ports,
    api: config.apiUrl,
    key: config.publishableKey,
    /** A client as the launcher's page makes it, without persistence. */
    client() {
      return createClient(config.apiUrl, config.publishableKey, {
        auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
        // Node 20 has no WebSocket; the launcher uses no realtime channel.
        realtime: { transport: /** @type {any} */ (NoWebSocket) },
      });
    },
    /** fetch against the API with the publishable key. @param {string} p @param {RequestInit & {headers?: Record<string,string>}} [init] */
    fetch(p, init = {}) {
      return fetch(config.apiUrl + p, { ...init, headers: { apikey: config.publishableKey, ...(init.headers ?? {}) } });
    },
    /** Calls a function with a JSON body (or GET without). @param {string} name @param {unknown} [body] @param {string} [token] */
    async call(name, body, token) {
      /** @type {Record<string,string>} */
      const headers = { apikey: config.publishableKey };
      if (token) headers.Authorization = `Bearer ${token}`;
      if (body !== undefined) headers['Content-Type'] = 'application/json';
      const res = await fetch(`${config.apiUrl}/functions/v1/${name}`, {
        method: body === undefined ? 'GET' : 'POST', headers, body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      let json;
      try { json = JSON.parse(text); } catch { json = undefined; }
      return { status: res.status, json, headers: res.headers };
    },
    /**
     * GET over HTTPS from one of the TLS hosts, as the launcher reaches it:
     * the public host name for SNI and Host, the connection to loopback.
     * @param {string} url @param {'storage'|'releases'} host
     * @param {string} [rawPath] path and query sent as they are (the URL parser would tidy them)
     * @param {Record<string, string>} [headers] more request headers
     * @returns {Promise<{status: number, headers: import('node:http').IncomingHttpHeaders, body: Buffer}>}
     */
    httpsGet(url, host, rawPath, headers = {}) {
      const u = new URL(url);
      return new Promise((resolve, reject) => {
        const req = https.get({
          host: '127.0.0.1', port: stack.ports[host], path: rawPath ?? u.pathname + u.search, servername: u.hostname,
          headers: { host: u.hostname, ...headers }, ca,
        }, (res) => {
          /** @type {Buffer[]} */
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }));
          res.on('error', reject);
        });
        req.on('error', reject);
      });
    },
    /** Signs up, confirms through the dev endpoint and signs in; returns the session. @param {string} email */
    async signedInUser(email, password = 'correct horse 1') {
      const client = t.client();
      const up = await client.auth.signUp({ email, password });
      if (up.error) throw up.error;
      const confirmed = await t.fetch('/dev/v1/confirm', { method: 'POST', body: JSON.stringify({ email }) });
      if (confirmed.status !== 200) throw new Error(`confirm failed: ${confirmed.status}`);
      const { data, error } = await client.auth.signInWithPassword({ email, password });
      if (error || !data.session) throw error ?? new Error('no session');
      return { client, session: data.session, user: data.user, token: data.session.access_token };
    },
    async close() {
      await stack.close();
      fs.rmSync(stateDir, { recursive: true, force: true });
    },
  };
  return t;
}
