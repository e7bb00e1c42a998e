import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { RulesView } from "./RulesView";

const rows = () => screen.getAllByRole("row").slice(1).map((r) => within(r).getAllByRole("cell").map((c) => c.textContent));

describe("RulesView", () => {
  it("shows Loading… and then the rules in the answer's order with their badges", async () => {
    installFakeBridge().on("list_rules", {
      rules: [
        { name: "github_token", priority: 10, source: "built-in" },
        { name: "acme_token", priority: 5, source: "custom" },
        { name: "github_token", priority: 10, source: "custom" },
      ],
    });
    render(<RulesView />);
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Rules (view only)");
    await screen.findByRole("table");
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual(["#", "Name", "Priority", "Source"]);
    expect(rows()).toEqual([
      ["1", "github_token", "10", "built-in"],
      ["2", "acme_token", "5", "custom"],
      ["3", "github_token", "10", "custom"],
    ]);
    const badges = screen.getAllByText(/^(custom|built-in)$/);
    expect(badges.map((b) => b.className.includes("purple"))).toEqual([false, true, true]);
    expect(screen.queryByText("Loading…")).toBeNull();
  });

  it.each([
    ["an empty list", { rules: [] }],
    ["an answer without rules", {}],
  ])("shows the header row alone for %s", async (_name, answer) => {
    installFakeBridge().on("list_rules", answer);
    render(<RulesView />);
    await screen.findByRole("table");
    expect(screen.getAllByRole("row")).toHaveLength(1);
  });

  it.each([
    ["the back end's error string", "rules meta lock", "rules meta lock"],
    ["an error's own text", new Error("bridge down"), "bridge down"],
    ["a reason without text", { code: 7 }, "Failed to load rules"],
  ])("shows %s in red instead of the table", async (_name, reason, text) => {
    installFakeBridge().reject("list_rules", reason);
    render(<RulesView />);
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(text);
    expect(alert.className).toContain("text-red");
    expect(screen.queryByRole("table")).toBeNull();
  });
});
