// The heads-up scan of Paste & Redact: six quick patterns that only inform the user.

type Test = (text: string) => boolean;

function pattern(re: RegExp): Test {
  return (text) => re.test(text);
}

// The closing words of a PEM private-key begin marker, then at least one character, then an end
// marker of a private key without a qualifier or with RSA. Searched in two steps so that many
// begin markers without an end marker cost one pass instead of one pass each.
const PEM_BEGIN_CLOSE = /private key-----/i;
const PEM_END = /-----end (?:rsa )?private key-----/gi;

function privateKeyBlock(text: string): boolean {
  const begin = PEM_BEGIN_CLOSE.exec(text);
  if (!begin) return false;
  PEM_END.lastIndex = begin.index + begin[0].length + 1;
  const found = PEM_END.test(text);
  PEM_END.lastIndex = 0;
  return found;
}

export const HEADS_UP_PATTERNS: ReadonlyArray<{ label: string; test: Test }> = [
  { label: "AWS key-like", test: pattern(/(aws|aws_|amazon)?_?(access|secret)?_?key\s*[:=]\s*[A-Za-z0-9/+=]{20,}/i) },
  { label: "Stripe live key", test: pattern(/sk_live_[A-Za-z0-9]{16,}/i) },
  { label: "GitHub token", test: pattern(/ghp_[A-Za-z0-9]{20,}/i) },
  { label: "Private key", test: privateKeyBlock },
  { label: "Password literal", test: pattern(/password\s*[:=]\s*\S{6,}/i) },
  { label: "Bearer token", test: pattern(/Bearer\s+[A-Za-z0-9\-_.=]+/i) },
];

export function headsUpLabels(text: string): string[] {
  return HEADS_UP_PATTERNS.filter((p) => p.test(text)).map((p) => p.label);
}

export function scanHeadsUp(text: string): string | null {
  const labels = headsUpLabels(text);
  if (labels.length === 0) return null;
  return `Heads-up: potential secrets detected (${labels.join(", ")}). Redaction runs locally.`;
}
