#pragma once
struct Game;

bool Save_Write(Game& g, int slot);
bool Save_Read(Game& g, int slot);
bool SystemData_Read(Game& g);
bool SystemData_Write(Game& g);
void SystemData_ApplyDefaults(Game& g);
