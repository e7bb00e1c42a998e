// One typed call per back-end command, and the back end's stream events. Answers arrive as the
// back end sent them: fields the page cannot trust are `unknown`, and their readers check them.

import { invoke, listen, type EventHandler, type Unlisten } from "./bridge";

export interface RuleInfoAnswer {
  total?: unknown;
  custom?: unknown;
}

export interface SyncRulesArgs {
  rulesUrl: string;
  jwksUrl: string;
  etag: string | null;
}

export interface SyncRulesAnswer {
  applied?: unknown;
  etag?: unknown;
  version?: unknown;
  notModified?: unknown;
}

export interface RedactAnswer {
  redacted: string;
  total: number;
}

export interface RuleRow {
  name: string;
  priority: number;
  source: string;
}

export interface ListRulesAnswer {
  rules?: RuleRow[];
}

export interface StreamLinePayload {
  id?: unknown;
  line?: unknown;
}

export interface StreamEndedPayload {
  id?: unknown;
}

/** The number of rules in force and how many of them are custom. */
export function ruleInfo(): Promise<RuleInfoAnswer> {
  return invoke<RuleInfoAnswer>("rule_info");
}

/** Fetches, checks and applies the signed rule pack unless its ETag still matches. */
export function syncRules({ rulesUrl, jwksUrl, etag }: SyncRulesArgs): Promise<SyncRulesAnswer> {
  return invoke<SyncRulesAnswer>("sync_rules", { rulesUrl, jwksUrl, etag });
}

export function redact(input: string): Promise<RedactAnswer> {
  return invoke<RedactAnswer>("redact", { input });
}

/** The rules in force, built-in ones first. */
export function listRules(): Promise<ListRulesAnswer> {
  return invoke<ListRulesAnswer>("list_rules");
}

/** Starts following a file; the answer is the stream's id, named by its events. */
export function startTail(path: string): Promise<string> {
  return invoke<string>("start_tail", { path });
}

export function stopTail(id: string): Promise<unknown> {
  return invoke("stop_tail", { id });
}

/** Each redacted line of every running stream. */
export function onStreamLine(handler: EventHandler<StreamLinePayload>): Promise<Unlisten> {
  return listen<StreamLinePayload>("stream:line", handler);
}

/** The end of a stream, once it is stopped. */
export function onStreamEnded(handler: EventHandler<StreamEndedPayload>): Promise<Unlisten> {
  return listen<StreamEndedPayload>("stream:ended", handler);
}
