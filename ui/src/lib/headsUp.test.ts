import { describe, expect, it } from "vitest";
import { headsUpLabels, scanHeadsUp } from "./headsUp";

const PEM_BODY = "MIIEowIBAAKCAQEA1234567890abcdef\n";

describe("heads-up patterns", () => {
  it.each<[string, string, string[]]>([
    ["AWS key with a separator", "aws_secret_key = wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ["AWS key-like"]],
    ["AWS-like bare key", "key:ABCDEFGHIJKLMNOPQRST", ["AWS key-like"]],
    ["key value too short", "key: ABCDEFGHIJKLMNOPQRS", []],
    ["Stripe live key", "STRIPE=sk_live_4eC39HqLyjWDarjtT1zdp7dc", ["Stripe live key"]],
    ["Stripe test key", "sk_test_4eC39HqLyjWDarjtT1zdp7dc", []],
    ["GitHub token", "token ghp_16C7e42F292c6912E7710c838347Ae178B4a", ["GitHub token"]],
    ["GitHub token upper case", "GHP_16C7E42F292C6912E7710C8", ["GitHub token"]],
    ["GitHub token too short", "ghp_16C7e42F292c6912E77", []],
    ["PEM private key", `-----BEGIN PRIVATE KEY-----\n${PEM_BODY}-----END PRIVATE KEY-----`, ["Private key"]],
    ["PEM RSA private key", `-----BEGIN RSA PRIVATE KEY-----\n${PEM_BODY}-----END RSA PRIVATE KEY-----`, ["Private key"]],
    ["PEM EC private key", `-----BEGIN EC PRIVATE KEY-----\n${PEM_BODY}-----END EC PRIVATE KEY-----`, []],
    ["begin marker alone", `-----BEGIN PRIVATE KEY-----\n${PEM_BODY}`, []],
    ["end marker right after", "-----BEGIN PRIVATE KEY----------END PRIVATE KEY-----", []],
    ["lower-case markers", "-----begin private key-----\nx\n-----end private key-----", ["Private key"]],
    ["password literal", "password: hunter22", ["Password literal"]],
    ["password too short", "password=abc12", []],
    ["bearer token", "Authorization: Bearer abc.def-ghi_", ["Bearer token"]],
    ["plain prose", "nothing to see here", []],
  ])("%s", (_name, text, labels) => {
    expect(headsUpLabels(text)).toEqual(labels);
  });

  it("lists the labels in table order whatever the order in the text", () => {
    const text = "Bearer abc\npassword=secret99\nghp_16C7e42F292c6912E7710c838347Ae178B4a";
    expect(headsUpLabels(text)).toEqual(["GitHub token", "Password literal", "Bearer token"]);
  });

  it("writes the heads-up line with the labels joined by a comma", () => {
    expect(scanHeadsUp("password=hunter22 Authorization: Bearer abc")).toBe(
      "Heads-up: potential secrets detected (Password literal, Bearer token). Redaction runs locally.",
    );
    expect(scanHeadsUp("hello")).toBeNull();
  });

  it("handles many begin markers without an end marker in one pass", () => {
    const text = "-----BEGIN PRIVATE KEY-----\n".repeat(50_000);
    expect(headsUpLabels(text)).toEqual([]);
    expect(headsUpLabels(`${text}-----END RSA PRIVATE KEY-----`)).toEqual(["Private key"]);
  });
});
