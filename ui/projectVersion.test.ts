import { describe, expect, it } from "vitest";
import { projectVersion } from "./projectVersion";

describe("projectVersion", () => {
  it.each([
    ["project(morvellan_client VERSION 0.1.0 LANGUAGES C CXX)", "0.1.0"],
    ["cmake_minimum_required(VERSION 3.25)\nproject(app VERSION 2.10.3)", "2.10.3"],
    ["# project(old VERSION 9.9.9)\nPROJECT(app LANGUAGES CXX VERSION 1.2)", "1.2"],
    ["project(\n  app\n  VERSION 1.2.3.4 # four parts\n  LANGUAGES C)", "1.2.3.4"],
  ])("reads %j", (text, version) => {
    expect(projectVersion(text)).toBe(version);
  });

  it.each([
    ["no project() command", "cmake_minimum_required(VERSION 3.25)\nadd_project(x VERSION 1.0.0)"],
    ["no version", "project(app LANGUAGES C CXX)"],
    ["a version word without a number", "project(app VERSION)"],
    ["a version that is not one", "project(app VERSION 1.0.0-beta)"],
  ])("refuses %s", (_, text) => {
    expect(() => projectVersion(text)).toThrow(/CMakeLists\.txt/);
  });
});
